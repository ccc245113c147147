// SPDX-License-Identifier: GPL-3.0-or-later
// Other running programs, on POSIX systems: a window may come to the front by itself.
#include "platform/process.h"

namespace quillmark::platform {

void allowToComeForward(std::int64_t) {}

void useParentConsole() {}

bool startedInsideUnpackedArchive() { return false; }

}  // namespace quillmark::platform
