// SPDX-License-Identifier: GPL-3.0-or-later
// What differs between systems in dealing with another running program, with the console and
// with the folder the program is started in.
#pragma once

#include <cstdint>
#include <filesystem>

namespace quillmark::platform {

// Lets the program with this process id bring its window in front of this program's: Windows
// gives the foreground only to a program the one in front allows; elsewhere nothing is needed.
void allowToComeForward(std::int64_t pid);

// Lets what this program writes to standard output and error reach the console it was started from: a
// Windows program with a window gets no console of its own. Elsewhere nothing is needed.
void useParentConsole();

// Whether `folder` is, or is inside, a folder that Windows' Explorer makes below the user's
// temporary folder `temp` to run a program from inside a ZIP archive ("Temp1_<archive>.zip"):
// it deletes that folder later, with whatever was kept there.
bool insideUnpackedArchive(const std::filesystem::path& folder, const std::filesystem::path& temp);
// The same for the folder this program was started in; only Windows' Explorer does this.
bool startedInsideUnpackedArchive();

}  // namespace quillmark::platform
