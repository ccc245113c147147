// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a text in a text model: a filter over the UTF-16 units for those that can begin a
// match, 16 at a time, and from each one it lets through an automaton over the text's stream of
// folded code points that runs while a match may be under way.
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


// A symbol of the text: a code point, or LF for a line break of any form.
struct Symbol {
    char32_t c;
    unsigned length;  // UTF-16 units
};

constexpr char32_t asciiLower(char32_t c) { return c - U'A' < 26 ? c + 32 : c; }

// What c becomes in the stream (at most kFoldMaxLength code points): its loose fold or its NFD.
inline unsigned streamOf(bool loose, char32_t c, char32_t* out) {
    if (c < 0x80) {
        out[0] = loose ? asciiLower(c) : c;
        return 1;
    }
    if (c - kHangulFirst < kHangulCount) {  // NFD of a syllable: its two or three jamo
        const char32_t index = c - kHangulFirst;
        out[0] = 0x1100 + index / 588;
        out[1] = 0x1161 + index % 588 / 28;
        out[2] = 0x11A7 + index % 28;
        return index % 28 == 0 ? 2 : 3;
    }
    unsigned k;
    if (loose) {
        constexpr char32_t mask = (char32_t(1) << kFoldShift) - 1;
        k = kFoldIndex[(std::size_t(kFoldBlocks[c >> kFoldShift]) << kFoldShift) | (c & mask)];
    } else {
        constexpr char32_t mask = (char32_t(1) << kExactShift) - 1;
        k = kExactIndex[(std::size_t(kExactBlocks[c >> kExactShift]) << kExactShift) | (c & mask)];
    }
    if (k == 0) {
        out[0] = c;
        return 1;
    }
    const unsigned from = loose ? kFoldStarts[k - 1] : kExactStarts[k - 1];
    const unsigned length = (loose ? kFoldStarts[k] : kExactStarts[k]) - from;
    std::copy_n((loose ? kFoldText : kExactText) + from, length, out);
    return length;
}

// Whether the stream maps c to itself alone in a block of code points that all do.
inline bool inIdentityBlock(bool loose, char32_t c) {
    return loose ? kFoldBlocks[c >> kFoldShift] == 0 : kExactBlocks[c >> kExactShift] == 0;
}

inline unsigned propertiesOf(char32_t c) {
    constexpr char32_t mask = (char32_t(1) << kPropertyShift) - 1;
    return kPropertyIndex[(std::size_t(kPropertyBlocks[c >> kPropertyShift]) << kPropertyShift) | (c & mask)];
}
inline unsigned combiningClass(char32_t c) { return c < 0x300 ? 0 : propertiesOf(c) & 0xFF; }
inline bool isMark(char32_t c) { return c >= 0x300 && (propertiesOf(c) & 0x100) != 0; }
inline bool isWordCharacter(char32_t c) {
    if (c < 0x80) return (c | 0x20) - U'a' < 26 || c - U'0' < 10 || c == U'_';
    return (propertiesOf(c) & 0x200) != 0;
}
inline bool isIgnorable(char32_t c) { return c >= 0xAD && (propertiesOf(c) & 0x400) != 0; }
// Inside a word when between two word characters: "d'água", "d’água", "guarda-chuva".
constexpr bool joinsWords(char32_t c) { return c == U'\'' || c == U'\u2019' || c == U'-' || c == U'\u2010' || c == U'\u2011'; }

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
        } else if (isHighSurrogate(u)) {
            const char16_t next = (*this)[i + 1];
            if (isLowSurrogate(next)) return {fromSurrogates(u, next), 2};
        }
        return {u, 1};
    }

    // The code point ending at i (a surrogate pair whole), as [start, i).
    Symbol codePointBefore(std::size_t i) const {
        const char16_t u = (*this)[i - 1];
        if (isLowSurrogate(u) && i >= 2 && isHighSurrogate((*this)[i - 2]))
            return {fromSurrogates((*this)[i - 2], u), 2};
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
        if (isLowSurrogate(u)) return !isHighSurrogate(before);
        return true;
    }
};

// A code point of the stream and where in the text it comes from.
struct Point {
    char32_t c;
    bool first;         // the first code point of its symbol
    std::size_t at;     // where its symbol starts
    std::size_t end;    // where its symbol ends, if it is the last of it; kNone otherwise
};

// The text from a position as a stream of points: each symbol's fold or NFD, each run of marks
// in canonical order (stably by combining class). A run longer than the buffer, which no real
// text has, is ordered in parts.
class Stream {
public:
    Stream(const Units& text, std::size_t from, bool loose) : text_(text), position_(from), loose_(loose) {}

    const Point* peek() {
        if (head_ == count_ && !refill()) return nullptr;
        if (head_ >= ordered_ && combiningClass(buffer_[head_].c) != 0) order();
        return &buffer_[head_];
    }
    const Point* next() {
        const Point* point = peek();
        if (point) ++head_;
        return point;
    }

private:
    static constexpr unsigned kCapacity = 64;

    // Decodes the next symbol into the buffer; false at the end of the text.
    bool decode() {
        if (position_ >= text_.size()) return false;
        const Symbol symbol = text_.symbolAt(position_);
        char32_t points[kFoldMaxLength];
        const unsigned n = streamOf(loose_, symbol.c, points);
        for (unsigned j = 0; j < n; ++j)
            buffer_[count_++] = {points[j], j == 0, position_, j + 1 == n ? position_ + symbol.length : kNone};
        position_ += symbol.length;
        return true;
    }
    bool refill() {
        head_ = count_ = ordered_ = 0;
        while (count_ == 0)
            if (!decode()) return false;
        return true;
    }
    // Puts the run of marks at head_ in canonical order; its last point ends where the run does.
    void order() {
        std::copy(buffer_ + head_, buffer_ + count_, buffer_);
        count_ -= head_;
        head_ = 0;
        unsigned end = 0;
        for (;;) {
            while (end < count_ && combiningClass(buffer_[end].c) != 0) ++end;
            if (end < count_ || count_ + kFoldMaxLength > kCapacity || !decode()) break;
        }
        std::size_t runEnd = 0;
        for (unsigned i = 0; i < end; ++i)
            if (buffer_[i].end != kNone) runEnd = std::max(runEnd, buffer_[i].end);
        std::stable_sort(buffer_, buffer_ + end, [](const Point& a, const Point& b) {
            return combiningClass(a.c) < combiningClass(b.c);
        });
        for (unsigned i = 0; i < end; ++i) {
            buffer_[i].at = buffer_[0].at;
            buffer_[i].first = false;
            buffer_[i].end = i + 1 == end ? (runEnd != 0 ? runEnd : kNone) : kNone;
        }
        ordered_ = end;
    }

    const Units& text_;
    std::size_t position_;
    bool loose_;
    Point buffer_[kCapacity];
    unsigned head_ = 0;
    unsigned count_ = 0;
    unsigned ordered_ = 0;  // the points before it are in order
};

// The code point next to a position, default-ignorables passed over.
struct Near {
    char32_t c;
    std::size_t start;
    std::size_t end;
};
std::optional<Near> codePointBefore(const Units& text, std::size_t at) {
    while (at > 0) {
        const Symbol symbol = text.codePointBefore(at);
        if (!isIgnorable(symbol.c)) return Near{symbol.c, at - symbol.length, at};
        at -= symbol.length;
    }
    return std::nullopt;
}
std::optional<Near> codePointAt(const Units& text, std::size_t at) {
    while (at < text.size()) {
        const Symbol symbol = text.symbolAt(at);
        if (!isIgnorable(symbol.c)) return Near{symbol.c, at, at + symbol.length};
        at += symbol.length;
    }
    return std::nullopt;
}
bool inWord(const Units& text, const Near& near) {
    if (isWordCharacter(near.c)) return true;
    if (!joinsWords(near.c)) return false;
    const auto before = codePointBefore(text, near.start);
    const auto after = codePointAt(text, near.end);
    return before && after && isWordCharacter(before->c) && isWordCharacter(after->c);
}
bool wordBoundary(const Units& text, std::size_t at) {
    const auto before = codePointBefore(text, at);
    const auto after = codePointAt(text, at);
    return !before || !after || !inWord(text, *before) || !inWord(text, *after);
}

}  // namespace

// Candidates first pass a filter over the units, 16 at a time, then a look-up in a bit per
// UTF-16 unit: can a symbol starting with it fold to start as the needle does. The filter
// compares each unit with two values, as the ASCII units of that set are at most two (ASCII
// folds to ASCII lower case: 'd' and 'D', or CR and LF for a break), and tests the others by
// their range: for 'd' they start at U+010E, past the accented letters of Latin-1. When a
// candidate would be a symbol by itself folding to one code point, the unit after it must be
// able to begin the needle's second symbol, or be above 0x7F (a mark, an accented letter).
struct TextSearch::Pattern {
    Pattern(std::vector<char32_t> stream, Matching how, Words words);

    bool loose() const { return matching == Matching::Loose; }
    bool canBegin(char16_t unit) const { return (begins[unit >> 6] >> (unit & 63)) & 1; }

    // Runs the automaton from `from`, a candidate of the filter, and calls found(match) for each
    // match that starts before `to`, in order; found returns whether to go on. Overlapping, every
    // match is reported; otherwise the run ends after the first. Returns where the filter goes on
    // (a symbol start that no match reported or under way began before), or kNone to stop.
    template <typename Found>
    std::size_t run(const Units& text, std::size_t from, std::size_t to, bool overlapping, std::vector<std::size_t>& ring,
                    Found found) const;
    // The end of a match of the stream's points [.., last] that starts at `start`, or kNone.
    std::size_t accept(const Units& text, std::size_t start, const Point& last, Stream& after) const;
    std::vector<std::size_t> newRing() const { return std::vector<std::size_t>(ringMask + 1); }

    // Calls check(p) in order for each p in [from, to) whose unit passes the filter, but those
    // before where the last call said to go on; check returns that (p + 1 or more), or kNone to
    // stop.
    template <typename Check>
    void forward(const Units& text, std::size_t from, std::size_t to, Check check) const {
        withFilter([&](auto ranges, auto paired) { forwardWith<ranges, paired>(text, from, to, check); });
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
#ifdef QUILLMARK_SCAN_SSE2
    template <bool Ranges, bool Paired>
    unsigned blockMask(const char16_t* units) const;
#endif

    struct Range {
        char16_t lowest = 0;
        char16_t span = 0;
        unsigned on = 0;  // all ones when in use
    };

    std::vector<char32_t> needle;  // the needle's stream; never empty
    std::vector<std::size_t> fail;  // fail[k]: the longest proper border of needle[0, k]
    std::size_t ringMask = 0;       // the ring of the points' starts holds ringMask + 1 >= needle.size()
    Matching matching;
    Words words;
    std::vector<std::uint64_t> begins = std::vector<std::uint64_t>(0x10000 / 64);
    // The filter: a unit passes when it equals one of `first`, or lies in a range in use; an
    // equal one and one of `single` then also need the unit after it to be one of `then` or
    // above 0x7F, unless their `...Free` is all ones.
    char16_t first[2] = {};
    Range single;    // the others of the set that are a symbol becoming one code point
    Range multiple;  // and the rest: ß, ligatures, composed letters (exact), surrogates
    char16_t then[2] = {};
    unsigned equalFree = 0xFFFF;
    unsigned singleFree = 0xFFFF;
};

TextSearch::Pattern::Pattern(std::vector<char32_t> stream, Matching how, Words w)
    : needle(std::move(stream)), matching(how), words(w) {
    fail.assign(needle.size(), 0);
    for (std::size_t k = 1, border = 0; k < needle.size(); ++k) {
        while (border > 0 && needle[k] != needle[border]) border = fail[border - 1];
        if (needle[k] == needle[border]) ++border;
        fail[k] = border;
    }
    ringMask = std::bit_ceil(needle.size()) - 1;

    auto mark = [this](char16_t unit) { begins[unit >> 6] |= std::uint64_t(1) << (unit & 63); };
    const char32_t wanted = needle.front();
    const bool isLoose = loose();
    {
        // A block of code points that become themselves holds at most `wanted` itself. Blocks
        // of 32 lie inside the tables' blocks, whichever their size.
        static_assert(kFoldShift >= 5 && kExactShift >= 5);
        constexpr char32_t blockSize = char32_t(1) << 5;
        const bool jamo = wanted - 0x1100 < 19;  // a syllable becomes a stream starting with its first jamo
        char32_t buffer[kFoldMaxLength];
        for (char32_t start = 0; start < 0x110000; start += blockSize) {
            const bool hangul = jamo && start < kHangulFirst + kHangulCount && start + blockSize > kHangulFirst;
            if (start >= 0x80 && inIdentityBlock(isLoose, start) && !hangul) {
                if (wanted - start < blockSize) mark(firstUnitOf(wanted));
                continue;
            }
            for (char32_t c = start; c < start + blockSize; ++c)
                if (streamOf(isLoose, c, buffer) > 0 && buffer[0] == wanted) mark(firstUnitOf(c));
        }
    }
    if (wanted == LF) mark(CR);  // CR LF and CR CR LF

    auto alone = [&](char16_t u) {
        char32_t buffer[kFoldMaxLength];
        return u != CR && u != LF && !isHighSurrogate(u) && !isLowSurrogate(u) && streamOf(isLoose, u, buffer) == 1;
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
        if ((isLoose ? asciiLower(u) : u) == second || (u == CR && second == LF)) follows.push_back(u);
    then[0] = follows.empty() ? 0x80 : follows.front();  // 0x80 passes anyway
    then[1] = follows.empty() ? 0x80 : follows.back();
    if (alone(first[0]) && alone(first[1])) equalFree = 0;
    singleFree = 0;
}

TextSearch::TextSearch(std::u16string_view needle, Matching matching, Words words) {
    const Units units(needle);
    std::vector<char32_t> stream;
    Stream points(units, 0, matching == Matching::Loose);
    while (const Point* point = points.next()) stream.push_back(point->c);
    if (!stream.empty() && !isMark(stream.front()))
        pattern_ = std::make_shared<const Pattern>(std::move(stream), matching, words);
}

std::size_t TextSearch::Pattern::accept(const Units& text, std::size_t start, const Point& last, Stream& after) const {
    if (last.end == kNone) return kNone;
    std::size_t end = last.end;
    if (last.c != LF) {
        // A mark after it would be cut from its letter (not after a break: it starts a line).
        if (const Point* next = after.peek(); next && isMark(next->c)) return kNone;
        if (loose()) {
            char32_t folded[kFoldMaxLength];
            while (end < text.size()) {
                const Symbol symbol = text.symbolAt(end);
                if (!isMark(symbol.c) || streamOf(true, symbol.c, folded) != 0) break;
                end += symbol.length;
            }
        }
    }
    if (words == Words::Whole && !(wordBoundary(text, start) && wordBoundary(text, end))) return kNone;
    return end;
}

template <typename Found>
std::size_t TextSearch::Pattern::run(const Units& text, std::size_t from, std::size_t to, bool overlapping,
                                     std::vector<std::size_t>& ring, Found found) const {
    if (!text.startsSymbol(from)) return from + 1;
    Stream stream(text, from, loose());
    const std::size_t m = needle.size();
    std::size_t q = 0;       // the needle's points matched so far
    std::size_t count = 0;   // the points read
    // ring[i & ringMask]: where point i's symbol starts, times two, plus one if it is the first
    // point of its symbol (a match may start there).
    for (;;) {
        const Point* point = stream.peek();
        if (!point) return text.size();
        if (q == 0) {
            // Nothing under way: the filter is quicker at finding the next candidate.
            if (point->first && point->at > from) return point->at;
        } else if (const std::size_t oldest = ring[(count - q) & ringMask] >> 1; oldest >= to) {
            return oldest;  // a match under way would start past the bounds
        }
        const Point p = *stream.next();
        while (q > 0 && needle[q] != p.c) q = fail[q - 1];
        if (needle[q] == p.c) ++q;
        ring[count & ringMask] = p.at << 1 | std::size_t(p.first);
        ++count;
        // Nothing under way after a whole symbol: the filter goes on from the next one.
        if (q == 0 && p.end != kNone) return p.end;
        if (q < m) continue;
        q = fail[m - 1];
        const std::size_t entry = ring[(count - m) & ringMask];
        const std::size_t start = entry >> 1;
        if (start >= to) return start;
        if ((entry & 1) == 0) continue;
        const std::size_t end = accept(text, start, p, stream);
        if (end == kNone) continue;
        if (!found(Match{start, end})) return kNone;
        if (!overlapping) return end;
    }
}

std::optional<Match> TextSearch::next(const TextModel& model, std::size_t from, std::size_t to) const {
    if (findsNothing()) return std::nullopt;
    const Units text(model);
    to = std::min(to, text.size());
    if (from >= to) return std::nullopt;
    std::optional<Match> found;
    std::vector<std::size_t> ring = pattern_->newRing();
    pattern_->forward(text, from, to, [&](std::size_t at) {
        return pattern_->run(text, at, to, false, ring, [&](const Match& match) {
            found = match;
            return false;
        });
    });
    return found;
}

std::optional<Match> TextSearch::previous(const TextModel& model, std::size_t before, std::size_t after) const {
    if (findsNothing()) return std::nullopt;
    const Units text(model);
    before = std::min(before, text.size());
    if (after >= before) return std::nullopt;
    std::vector<std::size_t> ring = pattern_->newRing();
    // Every match starting in a stretch before `before`, the last kept; the stretch doubles until
    // one is found, so a match near costs little and one far no more than twice a scan.
    std::size_t end = before;
    for (std::size_t width = 256;; width *= 2) {
        const std::size_t start = end - after > width ? end - width : after;
        std::optional<Match> last;
        pattern_->forward(text, start, end, [&](std::size_t at) {
            return pattern_->run(text, at, end, true, ring, [&](const Match& match) {
                last = match;
                return true;
            });
        });
        if (last || start == after) return last;
        end = start;
    }
}

std::size_t TextSearch::scan(const TextModel& model, std::size_t from, std::size_t to,
                             const std::function<void(const Match&)>& found) const {
    const Units text(model);
    to = std::min(to, text.size());
    if (findsNothing() || from >= to) return std::max(from, to);
    std::size_t resume = to;
    std::vector<std::size_t> ring = pattern_->newRing();
    pattern_->forward(text, from, to, [&](std::size_t at) {
        return pattern_->run(text, at, to, false, ring, [&](const Match& match) {
            found(match);
            resume = std::max(match.end, to);
            return true;
        });
    });
    return resume;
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

}  // namespace quillmark::text

