// SPDX-License-Identifier: GPL-3.0-or-later
// The system's requests that the program end (a shutdown, a closed terminal, Ctrl+C), as a
// descriptor that the event loop watches.
#pragma once

namespace quillmark::platform {

// From now on SIGTERM, SIGHUP and SIGINT no longer end the program at once: each makes the
// returned descriptor readable (one byte each). -1 where the system has no such signals
// (Windows, whose session end reaches the window itself).
int watchTerminationRequests();

// Reads what the descriptor holds, so that it waits for the next request.
void drainTerminationRequests(int descriptor);

}  // namespace quillmark::platform
