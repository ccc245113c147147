// SPDX-License-Identifier: GPL-3.0-or-later
#include "textarea/spelling/words.h"

#include <algorithm>

#include "text/characters.h"
#include "textarea/text_model.h"

namespace quillmark::spelling {
namespace {

// The classes the word movement sees (letters with their marks, digits, "_" and the halves of a
// surrogate pair are word characters, spaces end everything), from the Unicode blocks a note
// meets; what the blocks mix in of other kinds matters to nothing a Portuguese text holds.
enum class Kind { Space, Letter, Digit, Underscore, Surrogate, Other };

constexpr bool in(char16_t c, char16_t from, char16_t to) { return c >= from && c <= to; }

Kind kindOf(char16_t c) {
    if (c < 0x80) {
        if (c == u' ' || in(c, 0x09, 0x0D)) return Kind::Space;
        if (in(c, u'a', u'z') || in(c, u'A', u'Z')) return Kind::Letter;
        if (in(c, u'0', u'9')) return Kind::Digit;
        return c == u'_' ? Kind::Underscore : Kind::Other;
    }
    if (c == 0x85 || c == 0xA0 || c == 0x1680 || in(c, 0x2000, 0x200A) || c == 0x2028 || c == 0x2029 ||
        c == 0x202F || c == 0x205F || c == 0x3000)
        return Kind::Space;
    // Emoji and pictographs (U+1F000 on) stand between words; a letter beyond the BMP keeps its
    // word out of the look-up.
    if (in(c, 0xD83C, 0xD83E)) return Kind::Other;
    if (text::isHighSurrogate(c)) return Kind::Surrogate;
    if (text::isLowSurrogate(c)) return Kind::Other;  // alone; after its high half, see kindAt
    if (c == 0xB2 || c == 0xB3 || c == 0xB9 || in(c, 0xBC, 0xBE) || in(c, 0x0660, 0x0669) || in(c, 0x06F0, 0x06F9) ||
        in(c, 0x0966, 0x096F) || in(c, 0x2070, 0x2089) || in(c, 0x2150, 0x218F) || in(c, 0x2460, 0x24FF) ||
        in(c, 0xFF10, 0xFF19))
        return Kind::Digit;
    if (c == 0xAA || c == 0xB5 || c == 0xBA || (in(c, 0xC0, 0xFF) && c != 0xD7 && c != 0xF7)) return Kind::Letter;
    if (in(c, 0x0100, 0x036F) || (in(c, 0x0370, 0x03FF) && c != 0x037E && c != 0x0387) || in(c, 0x0400, 0x052F) ||
        in(c, 0x0531, 0x1FFF) || in(c, 0x20D0, 0x20FF) || in(c, 0x2C00, 0x2DFF) || in(c, 0x3040, 0x9FFF) ||
        in(c, 0xA000, 0xD7FF) || in(c, 0xF900, 0xFDFF) || in(c, 0xFE20, 0xFE2F) || in(c, 0xFE70, 0xFEFF) ||
        in(c, 0xFF21, 0xFF3A) || in(c, 0xFF41, 0xFF5A) || in(c, 0xFF66, 0xFFDC))
        return Kind::Letter;
    return Kind::Other;
}

// A low surrogate is of its pair's kind.
Kind kindAt(std::u16string_view s, std::size_t i) {
    if (text::isLowSurrogate(s[i]) && i > 0 && text::isHighSurrogate(s[i - 1])) return kindOf(s[i - 1]);
    return kindOf(s[i]);
}

bool isWordChar(Kind k) { return k == Kind::Letter || k == Kind::Digit || k == Kind::Underscore || k == Kind::Surrogate; }

bool isJoiner(char16_t c) { return c == u'-' || c == u'\'' || c == u'\u2019'; }

bool isUpper(char16_t c) {
    return in(c, u'A', u'Z') || (in(c, 0xC0, 0xDE) && c != 0xD7) || (in(c, 0x0100, 0x017F) && c % 2 == 0) ||
           in(c, 0x0391, 0x03A9) || in(c, 0x0410, 0x042F);
}
bool isLower(char16_t c) {
    return in(c, u'a', u'z') || (in(c, 0xDF, 0xFF) && c != 0xF7) || (in(c, 0x0100, 0x017F) && c % 2 == 1) ||
           in(c, 0x03B1, 0x03C9) || in(c, 0x0430, 0x044F);
}

char16_t lower(char16_t c) { return in(c, u'A', u'Z') ? char16_t(c + 32) : c; }

bool startsWithNoCase(std::u16string_view s, std::u16string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(s[i]) != prefix[i]) return false;
    return true;
}

// A web or e-mail address: "://", "www." at the start (after an opening bracket or quote), or
// an "@" between word characters.
bool isAddress(std::u16string_view token) {
    if (token.find(u"://") != std::u16string_view::npos) return true;
    std::size_t lead = 0;
    while (lead < token.size() && kindAt(token, lead) == Kind::Other) ++lead;
    if (startsWithNoCase(token.substr(lead), u"www.")) return true;
    for (std::size_t at = token.find(u'@'); at != std::u16string_view::npos; at = token.find(u'@', at + 1))
        if (at > 0 && at + 1 < token.size() && isWordChar(kindAt(token, at - 1)) && isWordChar(kindAt(token, at + 1)))
            return true;
    return false;
}

// Whether a word found whole is one to look up.
bool worthChecking(std::u16string_view word) {
    if (word.size() > kLongestWord) return false;
    std::size_t upper = 0, lowerCount = 0;
    for (const char16_t c : word) {
        const Kind k = kindOf(c);
        if (k == Kind::Digit || k == Kind::Underscore || k == Kind::Surrogate) return false;
        upper += isUpper(c);
        lowerCount += isLower(c);
    }
    return !(upper >= 2 && lowerCount == 0);
}

}  // namespace

std::vector<Word> wordsToCheck(std::u16string_view piece, bool startIsLineStart, bool endIsLineEnd) {
    std::vector<Word> words;
    const std::size_t n = piece.size();
    std::size_t i = 0;
    while (i < n) {
        // One token: what lies between spaces.
        while (i < n && kindAt(piece, i) == Kind::Space) ++i;
        const std::size_t tokenStart = i;
        while (i < n && kindAt(piece, i) != Kind::Space) ++i;
        const std::size_t tokenEnd = i;
        if (tokenStart == tokenEnd || isAddress(piece.substr(tokenStart, tokenEnd - tokenStart))) continue;
        std::size_t p = tokenStart;
        while (p < tokenEnd) {
            if (!isWordChar(kindAt(piece, p))) {
                ++p;
                continue;
            }
            const std::size_t start = p;
            for (;;) {
                while (p < tokenEnd && isWordChar(kindAt(piece, p))) ++p;
                // A hyphen or apostrophe between letters goes on with the same word.
                if (p + 1 < tokenEnd && isJoiner(piece[p]) && kindAt(piece, p - 1) == Kind::Letter &&
                    kindAt(piece, p + 1) == Kind::Letter) {
                    ++p;
                    continue;
                }
                break;
            }
            const bool cut = (start == 0 && !startIsLineStart) || (p == n && !endIsLineEnd);
            if (!cut && worthChecking(piece.substr(start, p - start))) words.push_back({start, p - start});
        }
    }
    return words;
}

std::vector<Found> wordsMeeting(const text::TextModel& model, std::size_t from, std::size_t to) {
    std::vector<Found> found;
    const std::size_t line = model.lineOf(from);
    const std::size_t lineStart = model.lineStart(line), lineEnd = model.lineEnd(line);
    from = std::max(from, lineStart);
    to = std::min(to, lineEnd);
    if (from >= to) return found;
    // Widened to the spaces around it, where every word and address ends, within kReach.
    std::size_t start = from, end = to;
    while (start > lineStart && from - start < kReach && kindOf(model.at(start - 1)) != Kind::Space) --start;
    while (end < lineEnd && end - to < kReach && kindOf(model.at(end)) != Kind::Space) ++end;
    const bool startsClean = start == lineStart || kindOf(model.at(start - 1)) == Kind::Space;
    const bool endsClean = end == lineEnd || kindOf(model.at(end)) == Kind::Space;
    const std::u16string piece = model.substr(start, end - start);
    for (const Word& w : wordsToCheck(piece, startsClean, endsClean)) {
        const std::size_t first = start + w.start, last = first + w.length;
        if (last <= from || first >= to) continue;
        found.push_back({first, last, lookupForm(std::u16string_view(piece).substr(w.start, w.length))});
    }
    return found;
}

std::u16string lookupForm(std::u16string_view word) {
    std::u16string out(word);
    for (char16_t& c : out)
        if (c == u'\u2019') c = u'\'';
    return out;
}

}  // namespace quillmark::spelling
