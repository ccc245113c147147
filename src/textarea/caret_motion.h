// SPDX-License-Identifier: GPL-3.0-or-later
// Where the caret goes over a text area's model, without Qt: by characters as the user sees
// them (grapheme clusters), by words, to the ends of lines, and what Backspace and Delete take.
//
// The Unicode tables behind clusters and word classes are the platform's (unicode_facts_qt.cpp
// gives Qt's, the same the line layout and a QPlainTextEdit use); the rules of this program (the
// line break is one step, a lone CR is a character of its own, a word is a run of one class)
// are here. Each question looks at a window of a few hundred characters around the caret, so a
// line of ten million characters costs what a short one does.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmark::text {

class TextModel;

// The class of a character for word movement: spaces, word characters, anything else.
enum class WordClass { Space, Word, Other };

// What motion needs to know of Unicode.
class UnicodeFacts {
public:
    virtual ~UnicodeFacts() = default;
    // Appends to `out`, in increasing order, every grapheme cluster boundary strictly inside
    // `piece` (a piece of one line, without its break).
    virtual void clusterBoundaries(std::u16string_view piece, std::vector<std::size_t>& out) const = 0;
    // The class of a character of the Basic Multilingual Plane (the others are word
    // characters: letters of old scripts, emoji).
    virtual WordClass wordClass(char16_t c) const = 0;
};

// Qt's tables (unicode_facts_qt.cpp).
const UnicodeFacts& qtUnicodeFacts();

class CaretMotion {
public:
    using Range = std::pair<std::size_t, std::size_t>;  // [first, second)

    CaretMotion(const TextModel& model, const UnicodeFacts& facts) : model_(model), facts_(facts) {}

    // Where a line's shown text ends: before its CR LF. A CR before the CR LF is shown (as a
    // lone CR), so that the user sees it and can delete it.
    std::size_t shownEnd(std::size_t line) const;
    // A position the caret may take: never inside a line break or a surrogate pair (a position
    // inside a break goes to the next line). Positions the program sets keep to code points:
    // a search's match may end inside a cluster.
    std::size_t snap(std::size_t position) const;

    // One character (cluster) on or back; across a line break the break is one step.
    std::size_t nextCharacter(std::size_t position) const;
    std::size_t previousCharacter(std::size_t position) const;
    // The first cluster boundary at or after / at or before `position` in its line.
    std::size_t clusterEndFrom(std::size_t position) const;
    std::size_t clusterStartFrom(std::size_t position) const;
    // The same as clusterEndFrom looking only a few characters around: for cutting a long line
    // into pieces, where a cluster longer than that may be cut but the cost per cut must be small.
    std::size_t nearClusterEndFrom(std::size_t position) const;

    // Ctrl+Right: past the run the caret is in (unless spaces) and the spaces after it; the
    // line's end, then the next line's start. Ctrl+Left: back over spaces, then a run.
    std::size_t nextWord(std::size_t position) const;
    std::size_t previousWord(std::size_t position) const;
    // The word a double-click on the character at `position` selects: the run of one class
    // holding it; on the spaces or past the end of the line right after a word, that word, as
    // an edit control does.
    Range wordAt(std::size_t position) const;

    // What Backspace removes before the caret: the line break, or one code point (a pair
    // whole), so that a mark typed last is taken alone, as in a plain text edit.
    Range backspace(std::size_t caret) const;
    // What Delete removes after it: the line break, or one whole cluster.
    Range forwardDelete(std::size_t caret) const;

private:
    // The class of the character at `position`, looked up in a small window.
    WordClass classAt(std::size_t position) const;
    // The cluster boundaries of a window around `position` in `line`: the window's start, the
    // boundaries inside it and its end, absolute.
    void boundariesAround(std::size_t line, std::size_t position, std::vector<std::size_t>& out,
                          std::size_t window) const;

    const TextModel& model_;
    const UnicodeFacts& facts_;
};

}  // namespace quillmark::text
