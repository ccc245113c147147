// What differs between systems in dealing with another running program.
#pragma once

#include <cstdint>

namespace quillmark::platform {

// Lets the program with this process id bring its window in front of this program's: Windows
// gives the foreground only to a program the one in front allows; elsewhere nothing is needed.
void allowToComeForward(std::int64_t pid);

}  // namespace quillmark::platform
