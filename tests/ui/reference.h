// An independent statement of what a text area holds and shows, for checking TextArea against.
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

// What the view's raw text must be: U+2029 for CR LF, placeholders for the rest.
inline QString projection(std::u16string_view m) {
    QString out;
    for (std::size_t i = 0; i < m.size(); ++i) {
        const char16_t c = m[i];
        if (c == u'\r' && i + 1 < m.size() && m[i + 1] == u'\n') {
            out += QChar(0x2029);
            ++i;
        } else if (c == u'\r') {
            out += QChar(0xFFF0);
        } else if (c == u'\n') {
            out += QChar(0xFFF1);
        } else if (c == 0x2028 || c == 0x2029) {
            out += QChar(0xFFF2 + (c - 0x2028));
        } else if (c == 0xFDD0 || c == 0xFDD1) {
            out += QChar(0xFFF4 + (c - 0xFDD0));
        } else if (c >= 0xFFF0 && c <= 0xFFF8) {
            out += QChar(0xFFFD);
        } else {
            out += QChar(c);
        }
    }
    return out;
}

// The model index of a view position: each block break before it stands for two characters.
inline std::size_t modelIndex(const QString& view, int position) {
    return std::size_t(position) + std::size_t(view.left(position).count(QChar(0x2029)));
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
