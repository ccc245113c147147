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

}  // namespace quillmark::text
