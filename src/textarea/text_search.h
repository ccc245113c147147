// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a text in a text model, ignoring case and accents or exactly, without copying the text.
//
// Both the text and the needle are read as a sequence of symbols: a code point (a surrogate pair,
// or an unpaired surrogate on its own), or a line break, which is CR LF, CR CR LF or a lone LF.
// A lone CR is an ordinary character. A match is a run of whole symbols, so it never starts or
// ends inside a surrogate pair or a break, and its range covers a break whole.
//
// Both are read as a stream of code points: each symbol becomes its fold (loose) or its NFD
// (exact), and each run of combining marks is put in canonical order, so that composed and
// decomposed text give the same matches in both modes. Loose folds are NFD, full case folding,
// NFD again, nonspacing marks but overlays dropped ("≠" stays no "="), default-ignorables dropped
// (soft hyphen, zero-width space and joiners, variation selectors); Unicode 14.0, as Qt 6.4:
// "Ação" and "acao", "Straße" and "strasse", "İ" and "i", but "ı" only itself. Exact matching
// keeps case, accents and every other code point: "café" finds "cafe" + U+0301, "cafe" does not.
//
// A match is the needle's stream found in the text's, starting at the first code point of a
// symbol and ending with the last of one: "ss" finds "ß" and "ß" finds "ss", but "s" never finds
// half of "ß", nor "f" half of "ﬁ". It never ends before a mark that the stream keeps ("=" is
// not found in "=" + U+0338, nor "cafe" exactly in "cafe" + U+0301), unless it ends in a break.
// Loose, the marks that fold to nothing right after a match (e + U+0301) belong to it. A needle
// that becomes nothing, or starts with a mark, finds nothing. With whole words a match also
// starts and ends at word boundaries: between a word character (letter, number, mark, "_") and
// anything else, an apostrophe or hyphen between letters being inside the word ("d'água",
// "guarda-chuva"), default-ignorables passed over.
//
// The matcher is a prefilter over the UTF-16 units for those that can begin a match, and from
// each one it lets through a Knuth-Morris-Pratt automaton over the stream, which runs until no
// partial match is left: every code point of the text is compared a bounded number of times,
// whatever the needle. A call reads the units of its bounds and, past them, only what a match
// starting inside them could take.
//
// Matches are non-overlapping, leftmost first, as a scan from a given position finds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace quillmark::text {

class TextModel;

enum class Matching : std::uint8_t {
    Loose,  // case and accents ignored
    Exact,  // code points as they are, canonical equivalents as one (line breaks still as one)
};

enum class Words : std::uint8_t {
    Any,    // a match anywhere
    Whole,  // a match only from a word boundary to a word boundary
};

// [start, end) in UTF-16 offsets of the model. Never empty.
struct Match {
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const Match&, const Match&) = default;
};

class TextSearch {
public:
    TextSearch(std::u16string_view needle, Matching matching, Words words = Words::Any);

    // A needle that folds to nothing (empty, only marks or ignorables), or starts with a mark,
    // finds nothing.
    bool findsNothing() const { return pattern_ == nullptr; }

    // The match starting in [from, to) that starts first (it may end past `to`). No wrapping;
    // a bound keeps one call short, so that a long search can go in slices.
    std::optional<Match> next(const TextModel& model, std::size_t from, std::size_t to = SIZE_MAX) const;
    // The match starting in [after, before) that starts last; it may end after `before`.
    std::optional<Match> previous(const TextModel& model, std::size_t before, std::size_t after = 0) const;

    // Reports, in order, every match of a scan from `from` that starts before `to` (a match may
    // end past `to`). Returns where the scan goes on: the end of the last match reported if that
    // is past `to`, otherwise `to` (cut to the text). scan(from, to) then scan(returned, further)
    // reports what scan(from, further) does, so a count can be cut into slices.
    std::size_t scan(const TextModel& model, std::size_t from, std::size_t to,
                     const std::function<void(const Match&)>& found) const;

private:
    // The needle's stream, its automaton and the filter over the text's units; shared by copies.
    struct Pattern;
    std::shared_ptr<const Pattern> pattern_;  // null when it finds nothing
};

}  // namespace quillmark::text
