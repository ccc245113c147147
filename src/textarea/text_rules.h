// SPDX-License-Identifier: GPL-3.0-or-later
// The content rules of a text area: line breaks, lines, appending. Pure functions, no Qt.
//
// Invariants of a content string:
// - the line break is the pair CR LF; any other CR or LF is an ordinary character;
// - a CR standing directly before a CR LF belongs to that break: CR CR LF ends a line, and the
//   first CR is not part of the line's text;
// - the content never holds U+0000 (see forSetText).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/characters.h"

namespace quillmark::text {

// Reading a line one by one yields at most this many characters of it.
inline constexpr std::size_t kMaxReadLine = 4096;

// Makes room in a string for `size` characters. The operations that grow a text take one, so
// that the caller chooses the memory (see text_memory.h for large pages).
using MakeRoom = void (*)(std::u16string& content, std::size_t size);

// What set text stores for T: every line break made CR LF (CR LF stays, any other CR or LF
// becomes CR LF, so CR CR LF becomes CR LF CR LF), and U+0000 (which a text area never holds,
// and which would cut the text short elsewhere) replaced by U+FFFD.
std::u16string forSetText(std::u16string_view text);

// forSetText done in the string itself: U+0000 replaced where it stands, and for the breaks the
// string grows by one character for each lone CR or LF, moved from the back so that a large text
// is never held twice. Returns whether anything changed.
bool rewriteForSetText(std::u16string& text, MakeRoom makeRoom);

// One line of a content: where its text starts and how long it is, without its break.
struct Line {
    std::size_t start = 0;
    std::size_t length = 0;
    friend bool operator==(const Line&, const Line&) = default;
};

// Every line as cut: there is always one more line than there are breaks, so the empty content
// has one empty line, and a content ending in CR LF ends with an empty line.
std::vector<Line> lines(std::u16string_view content);

// The number of lines, less one when the last line is empty (empty content: 0).
std::size_t lineCount(std::u16string_view content);

// The first lineCount(content) lines, each cut to kMaxReadLine characters.
std::vector<std::u16string> readLines(std::u16string_view content);

// The rule every MakeRoom follows: a text grows by half of itself at a time, so that appending
// to a long history seldom moves it.
std::size_t grownCapacity(std::size_t capacity, std::size_t size);
void reserveRoom(std::u16string& content, std::size_t size);

// Append line: S followed by CR LF when the content is empty or ends with CR LF, otherwise
// CR LF followed by S. S is inserted as it is: a CR in S stays a lone CR.
void appendLine(std::u16string& content, std::u16string_view s, MakeRoom makeRoom = reserveRoom);

// Append line applied to each line of `other` as it is read one by one.
void appendLinesOf(std::u16string& content, std::u16string_view other, MakeRoom makeRoom = reserveRoom);

// The index, from 0, of the line holding character i. The characters of a break belong to the
// line they end; an index at or past the end belongs to the last line.
std::size_t lineOfChar(std::u16string_view content, std::size_t i);

// The index at which line n begins; past the last line, the content's length.
std::size_t startOfLine(std::u16string_view content, std::size_t n);

// The 26 ASCII letters turned to capitals (toUpperAscii) or small letters (toLowerAscii); every
// other character, accented letters included, stays as it is.
std::u16string toUpperAscii(std::u16string_view text, MakeRoom makeRoom = reserveRoom);
std::u16string toLowerAscii(std::u16string_view text, MakeRoom makeRoom = reserveRoom);

}  // namespace quillmark::text
