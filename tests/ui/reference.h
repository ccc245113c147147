// SPDX-License-Identifier: GPL-3.0-or-later
// An independent statement of what a text area holds, for checking TextArea against.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace quillmark::reference {

// CR LF stays; any other CR or LF becomes CR LF.
inline std::u16string rewriteBreaks(std::u16string_view t) {
    std::u16string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n') {
            out += u"\r\n";
            ++i;
        } else if (t[i] == u'\r' || t[i] == u'\n') {
            out += u"\r\n";
        } else {
            out += t[i];
        }
    }
    return out;
}

inline void appendLine(std::u16string& content, std::u16string_view s) {
    const bool endsWithBreak = content.size() >= 2 && content.substr(content.size() - 2) == u"\r\n";
    if (content.empty() || endsWithBreak)
        content += std::u16string(s) + u"\r\n";
    else
        content += u"\r\n" + std::u16string(s);
}

// The clipboard's text for content: CR LF as LF.
inline QString clipboardText(std::u16string_view m) {
    std::u16string out;
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (m[i] == u'\r' && i + 1 < m.size() && m[i + 1] == u'\n') {
            out += u'\n';
            ++i;
        } else {
            out += m[i];
        }
    }
    return QString::fromStdU16String(out);
}

}  // namespace quillmark::reference
