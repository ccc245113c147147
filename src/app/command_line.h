// SPDX-License-Identifier: GPL-3.0-or-later
// What the program answers on its command line without opening its window.
#pragma once

#include <optional>

namespace quillmark {

// For --help or --version: writes the answer to standard output and returns 0 (1 if it could not
// be written), so that nothing else is done (no window, no "data" folder). For an option that
// neither the program nor Qt knows, or an argument the program does not take: says so on the
// standard error and returns 2, before anything would need a display. Otherwise nothing: Qt's own
// options (-style, -platform, -session) go to the application as they always have. The first of
// these in the command line decides.
std::optional<int> answerCommandLine(int argc, const char* const* argv);

}  // namespace quillmark
