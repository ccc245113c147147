// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a text in a text model: a filter over the UTF-16 units for those that can begin a
// match, 16 at a time, and a check of the symbols' folds from each one it lets through.
#include "textarea/text_search.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "textarea/char_scan.h"
#include "text/characters.h"
#include "textarea/text_model.h"

namespace quillmark::text {

namespace {

#include "textarea/fold_table.inc"

static_assert(std::string_view(kFoldUnicodeVersion) == "14.0.0", "folds as Qt 6.4 does: Unicode 14.0");

constexpr std::size_t kNone = std::size_t(-1);

constexpr char32_t kHangulFirst = 0xAC00;
constexpr char32_t kHangulCount = 11172;

constexpr bool isHigh(char16_t u) { return (u & 0xFC00) == 0xD800; }
constexpr bool isLow(char16_t u) { return (u & 0xFC00) == 0xDC00; }

// A symbol of the text: a code point, or LF for a line break of any form.
struct Symbol {
    char32_t c;
    unsigned length;  // UTF-16 units
};

constexpr char32_t asciiLower(char32_t c) { return c - U'A' < 26 ? c + 32 : c; }

// Writes the fold of c (at most kFoldMaxLength code points) and returns its length.
inline unsigned fold(char32_t c, char32_t* out) {
    if (c < 0x80) {
        out[0] = asciiLower(c);
        return 1;
    }
    if (c - kHangulFirst < kHangulCount) {  // NFD of a syllable: its two or three jamo
        const char32_t index = c - kHangulFirst;
        out[0] = 0x1100 + index / 588;
        out[1] = 0x1161 + index % 588 / 28;
        out[2] = 0x11A7 + index % 28;
        return index % 28 == 0 ? 2 : 3;
    }
    constexpr char32_t mask = (char32_t(1) << kFoldShift) - 1;
    const unsigned k = kFoldIndex[(std::size_t(kFoldBlocks[c >> kFoldShift]) << kFoldShift) | (c & mask)];
    if (k == 0) {
        out[0] = c;
        return 1;
    }
    const unsigned from = kFoldStarts[k - 1];
    const unsigned length = kFoldStarts[k] - from;
    std::copy_n(kFoldText + from, length, out);
    return length;
}

constexpr char16_t firstUnitOf(char32_t c) { return c < 0x10000 ? char16_t(c) : char16_t(0xD7C0 + (c >> 10)); }

// The text as the two pieces of the model's buffer, or a needle. A unit past the end reads as
// NUL, which a text never holds.
struct Units {
    std::u16string_view first;
    std::u16string_view second;

    explicit Units(std::u16string_view whole) : first(whole) {}
    explicit Units(const TextModel& model) {
        std::tie(first, second) = model.pieces(0, model.size());
    }

    std::size_t size() const { return first.size() + second.size(); }
    char16_t operator[](std::size_t i) const {
        if (i < first.size()) return first[i];
        i -= first.size();
        return i < second.size() ? second[i] : u'\0';
    }

    Symbol symbolAt(std::size_t i) const {
        const char16_t u = (*this)[i];
        if (u == CR) {
            const char16_t next = (*this)[i + 1];
            if (next == LF) return {LF, 2};
            if (next == CR && (*this)[i + 2] == LF) return {LF, 3};
        } else if (isHigh(u)) {
            const char16_t next = (*this)[i + 1];
            if (isLow(next)) return {0x10000 + ((char32_t(u) - 0xD800) << 10) + (next - 0xDC00), 2};
        }
        return {u, 1};
    }

    // Whether a symbol starts at i: not at the LF or the second CR of a break, nor at the second
    // half of a surrogate pair.
    bool startsSymbol(std::size_t i) const {
        if (i == 0) return true;
        const char16_t u = (*this)[i];
        const char16_t before = (*this)[i - 1];
        if (u == LF) return before != CR;
        if (u == CR) return before != CR || (*this)[i + 1] != LF;
        if (isLow(u)) return !isHigh(before);
        return true;
    }
};

}  // namespace

// Candidates first pass a filter over the units, 16 at a time, then a look-up in a bit per
// UTF-16 unit: can a symbol starting with it fold to start as the needle does. The filter
// compares each unit with two values, as the ASCII units of that set are at most two (ASCII
// folds to ASCII lower case: 'd' and 'D', or CR and LF for a break), and tests the others by
// their range: for 'd' they start at U+010E, past the accented letters of Latin-1. When a
// candidate would be a symbol by itself folding to one code point, the unit after it must be
// able to begin the needle's second symbol, or be above 0x7F (a mark, an accented letter).
struct TextSearch::Pattern {
    Pattern(std::vector<char32_t> folded, Matching how);

    bool canBegin(char16_t unit) const { return (begins[unit >> 6] >> (unit & 63)) & 1; }
    // The end of the match starting at `at`, or 0 if none starts there.
    std::size_t matchEnd(const Units& text, std::size_t at) const {
        return matching == Matching::Loose ? matchEndOf<true>(text, at) : matchEndOf<false>(text, at);
    }
    template <bool Loose>
    std::size_t matchEndOf(const Units& text, std::size_t at) const;

    // Calls check(p) in order for each p in [from, to) whose unit passes the filter, but those
    // before where the last call said to go on; check returns that (p + 1 or more), or kNone to
    // stop.
    template <typename Check>
    void forward(const Units& text, std::size_t from, std::size_t to, Check check) const {
        withFilter([&](auto ranges, auto paired) { forwardWith<ranges, paired>(text, from, to, check); });
    }
    // The match that starts last before `before`.
    std::optional<Match> last(const Units& text, std::size_t before, std::size_t floor) const {
        std::optional<Match> found;
        withFilter([&](auto ranges, auto paired) { found = lastWith<ranges, paired>(text, before, floor); });
        return found;
    }

    // Calls body with the filter's shape as two compile-time flags: whether it tests ranges,
    // and the unit after a candidate. The 16-unit test costs half as much without either.
    template <typename Body>
    void withFilter(Body body) const {
        using Yes = std::true_type;
        using No = std::false_type;
        const bool ranges = (single.on | multiple.on) != 0;
        const bool paired = (equalFree & singleFree) == 0;
        if (ranges) paired ? body(Yes{}, Yes{}) : body(Yes{}, No{});
        else paired ? body(No{}, Yes{}) : body(No{}, No{});
    }
    template <bool Ranges, bool Paired, typename Check>
    void forwardWith(const Units& text, std::size_t from, std::size_t to, Check check) const;
    template <bool Ranges, bool Paired>
    std::optional<Match> lastWith(const Units& text, std::size_t before, std::size_t floor) const;
#ifdef QUILLMARK_SCAN_SSE2
    template <bool Ranges, bool Paired>
    unsigned blockMask(const char16_t* units) const;
#endif

    struct Range {
        char16_t lowest = 0;
        char16_t span = 0;
        unsigned on = 0;  // all ones when in use
    };

    std::vector<char32_t> needle;  // the needle's symbols, folded when Loose; never empty
    Matching matching;
    std::vector<std::uint64_t> begins = std::vector<std::uint64_t>(0x10000 / 64);
    // The filter: a unit passes when it equals one of `first`, or lies in a range in use; an
    // equal one and one of `single` then also need the unit after it to be one of `then` or
    // above 0x7F, unless their `...Free` is all ones.
    char16_t first[2] = {};
    Range single;    // the others of the set that are a symbol folding to one code point
    Range multiple;  // and the rest: ß, ligatures, surrogates
    char16_t then[2] = {};
    unsigned equalFree = 0xFFFF;
    unsigned singleFree = 0xFFFF;
};

TextSearch::Pattern::Pattern(std::vector<char32_t> folded, Matching how) : needle(std::move(folded)), matching(how) {
    auto mark = [this](char16_t unit) { begins[unit >> 6] |= std::uint64_t(1) << (unit & 63); };
    const char32_t wanted = needle.front();
    if (matching == Matching::Exact) {
        mark(firstUnitOf(wanted));
    } else {
        // A block of code points that fold to themselves holds at most `wanted` itself.
        constexpr char32_t blockSize = char32_t(1) << kFoldShift;
        const bool jamo = wanted - 0x1100 < 19;  // a syllable folds to start with its first jamo
        char32_t buffer[kFoldMaxLength];
        for (std::size_t block = 0; block < std::size(kFoldBlocks); ++block) {
            const char32_t start = char32_t(block) << kFoldShift;
            const bool hangul = jamo && start < kHangulFirst + kHangulCount && start + blockSize > kHangulFirst;
            if (kFoldBlocks[block] == 0 && !hangul) {
                if (wanted >> kFoldShift == block) mark(firstUnitOf(wanted));
                continue;
            }
            for (char32_t c = start; c < start + blockSize; ++c)
                if (fold(c, buffer) > 0 && buffer[0] == wanted) mark(firstUnitOf(c));
        }
    }
    if (wanted == LF) mark(CR);  // CR LF and CR CR LF

    auto alone = [&](char16_t u) {
        char32_t buffer[kFoldMaxLength];
        return u != CR && u != LF && !isHigh(u) && !isLow(u) &&
               (matching == Matching::Exact || fold(u, buffer) == 1);
    };
    std::vector<char16_t> all;
    std::vector<char16_t> ascii;
    std::vector<char16_t> singles;
    std::vector<char16_t> multiples;
    for (std::size_t word = 0; word < begins.size(); ++word)
        for (std::uint64_t bits = begins[word]; bits != 0; bits &= bits - 1) {
            const auto unit = char16_t(word * 64 + std::size_t(std::countr_zero(bits)));
            all.push_back(unit);
            (unit < 0x80 ? ascii : alone(unit) ? singles : multiples).push_back(unit);
        }
    auto range = [](const std::vector<char16_t>& units) {
        return units.empty() ? Range{} : Range{units.front(), char16_t(units.back() - units.front()), 0xFFFF};
    };
    const bool few = all.size() <= 2;
    const std::vector<char16_t>& compared = few || ascii.empty() ? all : ascii;
    first[0] = compared.front();
    first[1] = compared.back();
    if (!few) {
        single = range(singles);
        multiple = range(multiples);
    }

    if (needle.size() < 2) return;
    const char32_t second = needle[1];
    std::vector<char16_t> follows;
    for (char16_t u = 0; u < 0x80; ++u)
        if ((matching == Matching::Loose ? asciiLower(u) : u) == second || (u == CR && second == LF))
            follows.push_back(u);
    then[0] = follows.empty() ? 0x80 : follows.front();  // 0x80 passes anyway
    then[1] = follows.empty() ? 0x80 : follows.back();
    if (alone(first[0]) && alone(first[1])) equalFree = 0;
    singleFree = 0;
}

TextSearch::TextSearch(std::u16string_view needle, Matching matching) {
    const Units units(needle);
    std::vector<char32_t> folded;
    char32_t buffer[kFoldMaxLength];
    for (std::size_t i = 0; i < needle.size();) {
        const Symbol symbol = units.symbolAt(i);
        i += symbol.length;
        if (matching == Matching::Exact) folded.push_back(symbol.c);
        else folded.insert(folded.end(), buffer, buffer + fold(symbol.c, buffer));
    }
    if (!folded.empty()) pattern_ = std::make_shared<const Pattern>(std::move(folded), matching);
}

std::optional<Match> TextSearch::next(const TextModel& model, std::size_t from, std::size_t to) const {
    if (findsNothing()) return std::nullopt;
    const Units text(model);
    to = std::min(to, text.size());
    if (from >= to) return std::nullopt;
    std::optional<Match> found;
    pattern_->forward(text, from, to, [&](std::size_t at) {
        const std::size_t end = pattern_->matchEnd(text, at);
        if (end == 0) return at + 1;
        found = Match{at, end};
        return kNone;
    });
    return found;
}

std::optional<Match> TextSearch::previous(const TextModel& model, std::size_t before, std::size_t after) const {
    if (findsNothing()) return std::nullopt;
    const Units text(model);
    before = std::min(before, text.size());
    if (after >= before) return std::nullopt;
    return pattern_->last(text, before, after);
}

std::size_t TextSearch::scan(const TextModel& model, std::size_t from, std::size_t to,
                             const std::function<void(const Match&)>& found) const {
    const Units text(model);
    to = std::min(to, text.size());
    if (findsNothing() || from >= to) return std::max(from, to);
    std::size_t resume = to;
    pattern_->forward(text, from, to, [&](std::size_t at) {
        const std::size_t end = pattern_->matchEnd(text, at);
        if (end == 0) return at + 1;
        found(Match{at, end});
        resume = std::max(end, to);
        return end;
    });
    return resume;
}

template <bool Loose>
std::size_t TextSearch::Pattern::matchEndOf(const Units& text, std::size_t at) const {
    if (!text.startsSymbol(at)) return 0;
    const std::size_t size = text.size();
    const std::size_t n = needle.size();
    char32_t folded[kFoldMaxLength];
    std::size_t i = at;
    [[maybe_unused]] bool lastWasBreak = false;
    for (std::size_t k = 0; k < n;) {
        if (i >= size) return 0;
        const Symbol symbol = text.symbolAt(i);
        unsigned length = 1;
        if constexpr (Loose) length = fold(symbol.c, folded);
        else folded[0] = symbol.c;
        // A match neither starts at a mark nor ends inside what one symbol folds to.
        if (length > n - k || (length == 0 && i == at)) return 0;
        for (unsigned j = 0; j < length; ++j)
            if (folded[j] != needle[k + j]) return 0;
        k += length;
        i += symbol.length;
        lastWasBreak = symbol.c == LF;
    }
    // The marks after the last character are part of it (not after a break: they start a line).
    if constexpr (Loose) {
        if (!lastWasBreak)
            while (i < size) {
                const Symbol symbol = text.symbolAt(i);
                if (fold(symbol.c, folded) != 0) break;
                i += symbol.length;
            }
    }
    return i;
}

#ifdef QUILLMARK_SCAN_SSE2
// Bit j set: unit j of the 16 passes the filter. Reads one unit past them when Paired.
template <bool Ranges, bool Paired>
inline unsigned TextSearch::Pattern::blockMask(const char16_t* units) const {
    auto load = [units](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at)); };
    auto bits = [](__m128i low, __m128i high) { return unsigned(_mm_movemask_epi8(_mm_packs_epi16(low, high))); };
    auto oneOf = [](__m128i v, const char16_t (&values)[2]) {
        return _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(short(values[0]))),
                            _mm_cmpeq_epi16(v, _mm_set1_epi16(short(values[1]))));
    };
    // c <= limit exactly when the unsigned saturating difference c - limit is 0.
    auto atMost = [](__m128i v, char16_t limit) {
        return _mm_cmpeq_epi16(_mm_subs_epu16(v, _mm_set1_epi16(short(limit))), _mm_setzero_si128());
    };
    auto inRange = [&](__m128i v, const Range& r) {
        return atMost(_mm_sub_epi16(v, _mm_set1_epi16(short(r.lowest))), r.span);
    };
    const __m128i low = load(0), high = load(8);
    const unsigned equal = bits(oneOf(low, first), oneOf(high, first));
    unsigned singles = 0;
    unsigned multiples = 0;
    if constexpr (Ranges) {
        singles = bits(inRange(low, single), inRange(high, single)) & single.on;
        multiples = bits(inRange(low, multiple), inRange(high, multiple)) & multiple.on;
    }
    if constexpr (!Paired) return equal | singles | multiples;
    const __m128i nextLow = load(1), nextHigh = load(9);
    const unsigned followed = bits(oneOf(nextLow, then), oneOf(nextHigh, then)) |
                              ~bits(atMost(nextLow, 0x7F), atMost(nextHigh, 0x7F));
    return (equal & (followed | equalFree)) | (singles & (followed | singleFree)) | multiples;
}
#endif

template <bool Ranges, bool Paired, typename Check>
void TextSearch::Pattern::forwardWith(const Units& text, std::size_t from, std::size_t to, Check check) const {
    while (from < to) {
        const bool inFirst = from < text.first.size();
        const std::u16string_view piece = inFirst ? text.first : text.second;
        const std::size_t offset = inFirst ? 0 : text.first.size();
        const char16_t* units = piece.data();
        const std::size_t end = std::min(to, offset + piece.size()) - offset;
        std::size_t i = from - offset;  // every candidate before it is done with
        bool stop = false;
        auto visit = [&](std::size_t at) {
            const std::size_t goOn = check(offset + at);
            if (goOn == kNone) stop = true;
            else i = goOn - offset;
        };
#ifdef QUILLMARK_SCAN_SSE2
        while (!stop && i + 16 <= end && i + 17 <= piece.size()) {
            const std::size_t block = i;
            for (unsigned mask = blockMask<Ranges, Paired>(units + block); mask != 0 && !stop; mask &= mask - 1) {
                const std::size_t at = block + std::size_t(std::countr_zero(mask));
                if (at >= i && canBegin(units[at])) visit(at);
            }
            i = std::max(i, block + 16);
        }
#endif
        while (!stop && i < end) {
            if (canBegin(units[i])) visit(i);
            else ++i;
        }
        if (stop) return;
        from = offset + i;
    }
}

template <bool Ranges, bool Paired>
std::optional<Match> TextSearch::Pattern::lastWith(const Units& text, std::size_t before, std::size_t floor) const {
    std::optional<Match> found;
    bool below = false;  // the candidates have gone below the floor: none is wanted
    auto check = [&](std::size_t at) {
        if (at < floor) return below = true;
        if (const std::size_t end = matchEnd(text, at)) found = Match{at, end};
        return found.has_value();
    };
    while (before > floor && !below) {
        const bool inSecond = before > text.first.size();
        const std::u16string_view piece = inSecond ? text.second : text.first;
        const std::size_t offset = inSecond ? text.first.size() : 0;
        const char16_t* units = piece.data();
        std::size_t i = before - offset;  // the candidates left are before it
        if (i == piece.size() && canBegin(units[--i]) && check(offset + i)) return found;
#ifdef QUILLMARK_SCAN_SSE2
        for (; i >= 16; i -= 16)
            for (unsigned mask = blockMask<Ranges, Paired>(units + i - 16); mask != 0;) {
                const unsigned j = unsigned(std::bit_width(mask)) - 1;
                const std::size_t at = i - 16 + j;
                if (canBegin(units[at]) && check(offset + at)) return found;
                mask &= ~(1u << j);
            }
#endif
        while (i > 0)
            if (canBegin(units[--i]) && check(offset + i)) return found;
        before = offset;
    }
    return std::nullopt;
}

}  // namespace quillmark::text

