// SPDX-License-Identifier: GPL-3.0-or-later
// The characters a text area treats specially, in one table: the content rules look at NUL, CR
// and LF; the view also at the characters Qt's line layout would take for a break, which it
// draws as placeholders (only on screen: the text keeps every character as it is).
#pragma once

#include <cstdint>
#include <string_view>

namespace quillmark::text {

inline constexpr char16_t NUL = u'\0';
inline constexpr char16_t CR = u'\r';
inline constexpr char16_t LF = u'\n';
inline constexpr std::u16string_view CRLF = u"\r\n";
inline constexpr char16_t kReplacement = u'\uFFFD';

// The halves of a surrogate pair, which only together make one character.
constexpr bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
constexpr bool isSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }
constexpr char32_t fromSurrogates(char16_t high, char16_t low) {
    return 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
}
constexpr char16_t highSurrogateOf(char32_t c) { return char16_t(0xD800 + ((c - 0x10000) >> 10)); }
constexpr char16_t lowSurrogateOf(char32_t c) { return char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)); }
// Whether `at` parts the two halves of a pair in `s`.
constexpr bool insidePair(std::u16string_view s, std::size_t at) {
    return at > 0 && at < s.size() && isHighSurrogate(s[at - 1]) && isLowSurrogate(s[at]);
}

static_assert(fromSurrogates(highSurrogateOf(0x1F1E7), lowSurrogateOf(0x1F1E7)) == 0x1F1E7);

// Qt's block break: what a CR LF shows as.
inline constexpr char16_t kBlockBreak = u'\u2029';

// What a character is to a text area.
enum class Special : std::uint8_t {
    None,         // shown as it is
    Nul,          // never held: set text turns it into U+FFFD
    Cr,           // with the LF after it a line break; alone an ordinary character
    Lf,           // an ordinary character unless after a CR
    BreakLike,    // Qt would take it for a break: shown as its own placeholder
    Placeholder,  // one of the placeholders' range: shown as U+FFFD
};

// The characters Qt takes for a break, each shown as the placeholder kBreakLikeShown + its
// place in this table; a lone CR and a lone LF show as kLoneCrShown and kLoneLfShown. The
// placeholders come from U+FFF0..U+FFF8, which Unicode leaves unassigned.
inline constexpr char16_t kBreakLike[] = {u'\u2028', u'\u2029', u'\uFDD0', u'\uFDD1'};
inline constexpr char16_t kLoneCrShown = u'\uFFF0';
inline constexpr char16_t kLoneLfShown = u'\uFFF1';
inline constexpr char16_t kBreakLikeShown = u'\uFFF2';
inline constexpr char16_t kFirstPlaceholder = u'\uFFF0';
inline constexpr char16_t kLastPlaceholder = u'\uFFF8';

// The quick test of the loops over a text: every special character is at most CR or at least
// U+2028, and the content rules care only about those up to CR.
constexpr bool mayBeSpecial(char16_t c) { return c <= CR || c >= u'\u2028'; }
constexpr bool mayBeLineChar(char16_t c) { return c <= CR; }

constexpr Special special(char16_t c) {
    if (!mayBeSpecial(c)) return Special::None;
    switch (c) {
        case NUL: return Special::Nul;
        case CR: return Special::Cr;
        case LF: return Special::Lf;
        case kBreakLike[0]:
        case kBreakLike[1]:
        case kBreakLike[2]:
        case kBreakLike[3]: return Special::BreakLike;
        default: break;
    }
    return c >= kFirstPlaceholder && c <= kLastPlaceholder ? Special::Placeholder : Special::None;
}

// What a character other than CR and LF shows as.
constexpr char16_t shownAs(char16_t c) {
    switch (special(c)) {
        case Special::BreakLike:
            for (char16_t i = 0; i < 4; ++i)
                if (kBreakLike[i] == c) return char16_t(kBreakLikeShown + i);
            return c;
        case Special::Placeholder: return kReplacement;
        default: return c;
    }
}

static_assert(shownAs(u'\u2028') == u'\uFFF2' && shownAs(u'\uFDD1') == u'\uFFF5');
static_assert(special(kBreakLikeShown + 3) == Special::Placeholder && special(kLoneCrShown) == Special::Placeholder);
static_assert(special(u'\t') == Special::None && special(u'\uFFFD') == Special::None);

}  // namespace quillmark::text
