// SPDX-License-Identifier: GPL-3.0-or-later
// What the pieces of a text area (TextArea.cpp, text_area_input.cpp) share, kept out of its
// interface.
#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

#include "text/characters.h"

namespace quillmark::detail {

// How much of `text` fits in `room` characters without parting a CR from its LF or the two
// halves of a surrogate pair.
inline std::size_t fittingLength(std::u16string_view text, std::size_t room) {
    if (text.size() <= room) return text.size();
    std::size_t n = room;
    if (n > 0 && text[n - 1] == text::CR && text[n] == text::LF) --n;
    if (n > 0 && text::isHighSurrogate(text[n - 1])) --n;
    return n;
}

inline std::u16string u16(const QString& s) { return s.toStdU16String(); }

}  // namespace quillmark::detail
