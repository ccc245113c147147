// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a text in a text model, ignoring case and accents or exactly, without copying the text.
//
// Both the text and the needle are read as a sequence of symbols: a code point (a surrogate pair,
// or an unpaired surrogate on its own), or a line break, which is CR LF, CR CR LF or a lone LF.
// A lone CR is an ordinary character. A match is a run of whole symbols, so it never starts or
// ends inside a surrogate pair or a break, and its range covers a break whole.
//
// Loose matching compares the symbols' folds (NFD, full case folding, NFD again, nonspacing marks
// but overlays dropped, so "≠" stays no "="; Unicode 14.0, as Qt 6.4: "Ação" and "acao", "Straße"
// and "strasse", "İ" and "i", but "ı" only itself). A match starts at a symbol whose fold is not empty and ends where the
// needle's fold ends with the fold of a symbol: "ss" finds "ß" and "ß" finds "ss", but "s" never
// finds half of "ß", nor "f" half of "ﬁ". Marks that fold to nothing right after a match (e +
// U+0301) belong to it, unless it ends in a break. A needle that folds to nothing finds nothing.
// Exact matching compares the code points themselves, and takes no marks in.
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
    Exact,  // code points as they are (line breaks still as one)
};

// [start, end) in UTF-16 offsets of the model. Never empty.
struct Match {
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const Match&, const Match&) = default;
};

class TextSearch {
public:
    TextSearch(std::u16string_view needle, Matching matching);

    // A needle that folds to nothing (empty, or only marks) finds nothing.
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
    // The folded needle and the filter over the text's units built from it; shared by copies.
    struct Pattern;
    std::shared_ptr<const Pattern> pattern_;  // null when it finds nothing
};

}  // namespace quillmark::text
