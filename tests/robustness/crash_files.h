// SPDX-License-Identifier: GPL-3.0-or-later
// The files the crash test writes and the two versions of each, built the same way by the writer
// and by the test that checks what a kill left on disk.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quillmark::testing {

struct CrashFile {
    std::string path;             // relative to the working directory, as the program names it
    std::u16string versions[2];   // each write turns one into the other
};

namespace crash_detail {

// Lines that name their version and number, so that a file holding the start of one version and
// the end of the other, or a shifted copy, compares unequal to both.
inline std::u16string lines(char16_t version, std::u16string_view body, std::size_t chars) {
    std::u16string text;
    text.reserve(chars + 200);
    char16_t number[24];
    for (std::size_t n = 0; text.size() < chars; ++n) {
        std::size_t digits = 0;
        for (std::size_t rest = n; digits == 0 || rest > 0; rest /= 10) number[digits++] = char16_t(u'0' + rest % 10);
        text += version;
        while (digits > 0) text += number[--digits];
        text += u' ';
        text += body;
        text += u"\r\n";
    }
    return text;
}

}  // namespace crash_detail

// From empty to a few hundred KB, in the ANSI code page and in UTF-8 behind its mark, with a lone
// CR as the history and the dividers hold them.
inline std::vector<CrashFile> crashFiles() {
    using crash_detail::lines;
    return {
        {"data/1.nfl", {u"", lines(u'B', u"uma anotação comum, linha após linha", 300 * 1024)}},
        {"data/hist.nfl",
         {lines(u'A', u"histórico ____\r", 200 * 1024), lines(u'B', u"histórico → seta 😀", 260 * 1024)}},
        {"bkp_conversor.txt", {lines(u'A', u"conversor MAIÚSCULO minúsculo", 400 * 1024), u"x"}},
        {"data/conf/split.dat", {u"==", std::u16string(64 * 1024, u'-') + u'\r'}},
    };
}

}  // namespace quillmark::testing
