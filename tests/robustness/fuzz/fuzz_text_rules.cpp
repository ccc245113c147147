// SPDX-License-Identifier: GPL-3.0-or-later
// Random texts and operations on them, against a plain reference of each content rule written
// from the rules themselves: line breaks, lines and their count, reading lines, appending, the
// line of a character, the start of a line, ASCII case.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check.h"
#include "textarea/text_rules.h"

namespace text = quillmark::text;

namespace {

constexpr char16_t CR = u'\r', LF = u'\n';

// --- The reference ------------------------------------------------------------------------

// Every CR LF stays, every other CR or LF becomes CR LF.
std::u16string refRewrite(std::u16string_view t, bool replaceNul) {
    std::u16string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == CR && i + 1 < t.size() && t[i + 1] == LF) {
            out += u"\r\n";
            ++i;
        } else if (t[i] == CR || t[i] == LF) {
            out += u"\r\n";
        } else {
            out += replaceNul && t[i] == 0 ? u'\uFFFD' : t[i];
        }
    }
    return out;
}

// Cut at every CR LF, and at CR CR LF as one break whose first CR is not part of the line.
std::vector<text::Line> refLines(std::u16string_view t) {
    std::vector<text::Line> out;
    std::size_t start = 0, i = 0;
    const std::size_t n = t.size();
    while (i < n) {
        std::size_t breakLength = 0;
        if (t[i] == CR && i + 2 < n && t[i + 1] == CR && t[i + 2] == LF) breakLength = 3;
        else if (t[i] == CR && i + 1 < n && t[i + 1] == LF) breakLength = 2;
        if (breakLength == 0) {
            ++i;
            continue;
        }
        out.push_back({start, i - start});
        i += breakLength;
        start = i;
    }
    out.push_back({start, n - start});
    return out;
}

std::size_t refLineCount(const std::vector<text::Line>& all) {
    return all.back().length == 0 ? all.size() - 1 : all.size();
}

std::vector<std::u16string> refReadLines(std::u16string_view t, const std::vector<text::Line>& all) {
    std::vector<std::u16string> out;
    for (std::size_t n = 0; n < refLineCount(all); ++n)
        out.emplace_back(t.substr(all[n].start, std::min(all[n].length, text::kMaxReadLine)));
    return out;
}
std::vector<std::u16string> refReadLines(std::u16string_view t) { return refReadLines(t, refLines(t)); }

void refAppendLine(std::u16string& content, std::u16string_view s) {
    if (content.empty() || content.ends_with(u"\r\n")) {
        content += s;
        content += u"\r\n";
    } else {
        content += u"\r\n";
        content += s;
    }
}

// Every line but the first starts after a break; the characters of a break belong to the line
// they end.
std::size_t refLineOfChar(const std::vector<text::Line>& all, std::size_t i) {
    std::size_t line = 0;
    for (std::size_t n = 1; n < all.size(); ++n)
        if (all[n].start <= i) line = n;
    return line;
}

std::size_t refStartOfLine(std::u16string_view t, const std::vector<text::Line>& all, std::size_t n) {
    return n < all.size() ? all[n].start : t.size();
}

std::u16string refCase(std::u16string_view t, bool upper) {
    std::u16string out;
    for (char16_t c : t) {
        if (upper && c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
        if (!upper && c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
        out += c;
    }
    return out;
}

// --- Inputs -------------------------------------------------------------------------------

// A text from the characters the rules care about, with now and then a line long enough to be cut.
std::u16string someText(FuzzedDataProvider& input) {
    static const char16_t alphabet[] = {u'a', u'Z', u' ', CR, LF, CR, LF, u'\0', u'\uFFFD', u'é', u'\u2028', u'\xD800'};
    std::u16string t;
    const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, 64);
    for (std::size_t i = 0; i < length && input.remaining_bytes() > 0; ++i) {
        const auto pick = input.ConsumeIntegralInRange<std::size_t>(0, 4 * std::size(alphabet) - 1);
        if (pick == 0) t.append(input.ConsumeIntegralInRange<std::size_t>(4090, 4200), u'x');
        else t += alphabet[pick % std::size(alphabet)];
    }
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::u16string t = someText(input);

    const std::u16string set = text::forSetText(t);
    FUZZ_CHECK(set == refRewrite(t, true));
    std::u16string inPlace = t;
    FUZZ_CHECK(text::rewriteForSetText(inPlace, text::reserveRoom) == (set != t));
    FUZZ_CHECK(inPlace == set);

    for (const std::u16string& content : {t, set}) {
        const std::vector<text::Line> all = refLines(content);
        FUZZ_CHECK(text::lines(content) == all);
        FUZZ_CHECK(text::lineCount(content) == refLineCount(all));
        FUZZ_CHECK(text::readLines(content) == refReadLines(content, all));
        for (int k = 0; k < 4; ++k) {
            const auto i = input.ConsumeIntegralInRange<std::size_t>(0, content.size() + 2);
            FUZZ_CHECK(text::lineOfChar(content, i) == refLineOfChar(all, i));
            const auto n = input.ConsumeIntegralInRange<std::size_t>(0, all.size() + 1);
            FUZZ_CHECK(text::startOfLine(content, n) == refStartOfLine(content, all, n));
        }
    }
    // Set text leaves no lone CR or LF: its lines joined by CR LF are the text again.
    std::u16string joined;
    for (const text::Line& line : text::lines(set)) {
        if (line.start > 0) joined += u"\r\n";
        joined += set.substr(line.start, line.length);
    }
    FUZZ_CHECK(joined == set);

    const std::u16string s = someText(input);
    std::u16string appended = t, expected = t;
    text::appendLine(appended, s);
    refAppendLine(expected, s);
    FUZZ_CHECK(appended == expected);

    appended = t, expected = t;
    text::appendLinesOf(appended, s);
    for (const std::u16string& line : refReadLines(s)) refAppendLine(expected, line);
    FUZZ_CHECK(appended == expected);

    appended = t, expected = t;
    text::appendLinesOf(appended, appended);  // an area appended to itself
    for (const std::u16string& line : refReadLines(t)) refAppendLine(expected, line);
    FUZZ_CHECK(appended == expected);

    FUZZ_CHECK(text::toUpperAscii(t) == refCase(t, true));
    FUZZ_CHECK(text::toLowerAscii(t) == refCase(t, false));
    return 0;
}
