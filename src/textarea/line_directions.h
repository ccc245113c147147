// SPDX-License-Identifier: GPL-3.0-or-later
// The directions of a line's characters and where a long line can be cut into pieces that are
// laid out on their own and still show in the order of the whole line.
//
// The directions are the Unicode bidirectional algorithm's levels for a left-to-right
// paragraph (weak and neutral types, a tab and the spaces before it at the paragraph's level):
// 0 for what runs left to right, 1 for what runs right to left, 2 for numbers inside it. The
// explicit embeddings, overrides and isolates count as neutral.
//
// A piece runs left to right when it holds a character of level 0: a layout of its own, left to
// right, orders it as the whole line does, for it is cut only between two characters of level
// 0, where what comes before and after decide nothing. A right-to-left piece is part of a
// stretch of levels above 0 longer than a piece, cut only before a right-to-left letter that
// follows a letter or a space of level 1: laid out on its own between two right-to-left marks,
// it orders its characters, and places the caret, as the line does. The pieces of one such
// stretch are shown in reverse order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quillmark::text {

// Whether `text` holds a character that may run right to left: a right-to-left letter, an
// Arabic number or an explicit direction control. A text without one runs left to right whole.
bool mayRunRightToLeft(std::u16string_view text);

// Whether the character that starts at `at` is a strong letter (left to right or right to left):
// no direction before it changes anything after it, nor the other way round.
bool startsStrong(std::u16string_view text, std::size_t at);
// Whether it is a strong right-to-left letter.
bool startsRightToLeft(std::u16string_view text, std::size_t at);
// Whether the character before `at` is a right-to-left letter or a space, after which a
// right-to-left piece may start.
bool mayEndRightToLeftPiece(std::u16string_view text, std::size_t at);

struct LinePiece {
    std::size_t start = 0;
    std::size_t length = 0;
    bool rightToLeft = false;
};

// What lies beside a stretch of a line cut again on its own: on its left a right-to-left piece
// that it continues (it then starts with a right-to-left letter), on its right a right-to-left
// piece (which starts with one).
struct Neighbours {
    bool rightToLeftBefore = false;
    bool rightToLeftAfter = false;
};

// Cuts `text` into pieces of about `target` characters (a few times that where no cut keeps the
// order), never inside a surrogate pair, before a mark or beside a zero-width joiner.
std::vector<LinePiece> cutByDirection(std::u16string_view text, std::size_t target, Neighbours neighbours = {});

}  // namespace quillmark::text
