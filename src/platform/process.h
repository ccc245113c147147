// SPDX-License-Identifier: GPL-3.0-or-later
// What differs between systems in dealing with another running program and with the console.
#pragma once

#include <cstdint>

namespace quillmark::platform {

// Lets the program with this process id bring its window in front of this program's: Windows
// gives the foreground only to a program the one in front allows; elsewhere nothing is needed.
void allowToComeForward(std::int64_t pid);

// Lets what this program writes to standard output reach the console it was started from: a
// Windows program with a window gets no console of its own. Elsewhere nothing is needed.
void useParentConsole();

}  // namespace quillmark::platform
