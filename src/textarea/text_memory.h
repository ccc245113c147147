// SPDX-License-Identifier: GPL-3.0-or-later
// Memory for the large texts of the text areas: the one place that asks the system for it, so
// that the content rules stay free of system calls.
#pragma once

#include <cstddef>
#include <string>

namespace quillmark::text {

// A text_rules MakeRoom: grows as reserveRoom does, into a new buffer that the system is asked
// to back with large pages before it is written (far fewer page faults on a growing history or
// the upper case of a large pad).
void reserveOnLargePages(std::u16string& content, std::size_t size);
// The same with the room a text model types into (TextModel::kSetTextRoom) on top: for a text
// made to be set, which the area then takes as it is, without a copy.
void reserveToSet(std::u16string& content, std::size_t size);
// A copy of `text` made that way.
std::u16string copyToSet(std::u16string_view text);

}  // namespace quillmark::text
