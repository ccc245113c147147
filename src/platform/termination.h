// SPDX-License-Identifier: GPL-3.0-or-later
// The system's requests that the program end (a shutdown, a closed terminal, Ctrl+C), as a
// descriptor that the event loop watches.
#pragma once

#include <functional>

namespace quillmark::platform {

// From now on SIGTERM, SIGHUP and SIGINT no longer end the program at once: each makes the
// returned descriptor readable (one byte each). -1 where the system has no such signals
// (Windows, whose session end reaches the window itself).
int watchTerminationRequests();

// Reads what the descriptor holds, so that it waits for the next request.
void drainTerminationRequests(int descriptor);

// The window class through which an installer about to replace or remove the program asks it
// to end (packaging/windows/NSIS.template.in spells it too).
inline constexpr wchar_t kInstallerRequestClass[] = L"QuillmarkInstallerRequest";

// Windows: from now on a message-only window of class kInstallerRequestClass, titled with this
// program's full path, calls `handler` on this thread when it gets WM_CLOSE, so that only the
// copy being replaced is asked. Elsewhere nothing: a package manager replaces files under a
// running program without harm. Returns whether the window is there.
bool watchInstallerRequests(std::function<void()> handler);

}  // namespace quillmark::platform
