// SPDX-License-Identifier: GPL-3.0-or-later
// What the program answers on its command line without opening its window.
#pragma once

#include <optional>

namespace quillmark {

// For --help or --version: writes the answer to standard output and returns the exit status, so
// that nothing else is done (no window, no "data" folder). Otherwise nothing: Qt's own options
// (-style, -platform) and anything else go to the application as they always have.
std::optional<int> answerCommandLine(int argc, const char* const* argv);

}  // namespace quillmark
