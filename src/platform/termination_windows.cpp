// SPDX-License-Identifier: GPL-3.0-or-later
// Termination requests on Windows: the end of the session reaches the window (WM_QUERYENDSESSION),
// and a program without a console gets no Ctrl+C.
#include "platform/termination.h"

namespace quillmark::platform {

int watchTerminationRequests() { return -1; }

void drainTerminationRequests(int) {}

}  // namespace quillmark::platform
