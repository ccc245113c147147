// SPDX-License-Identifier: GPL-3.0-or-later
// Termination requests on POSIX systems: a pipe written by the signal handler, the one thing
// a handler may safely do.
#include "platform/termination.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace quillmark::platform {
namespace {

int writeEnd = -1;

extern "C" void onTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    if (::write(writeEnd, &byte, 1) < 0) {}  // a full pipe already says it
    errno = saved;
}

}  // namespace

int watchTerminationRequests() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    writeEnd = ends[1];
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(signal, &action, nullptr);
    return ends[0];
}

void drainTerminationRequests(int descriptor) {
    char bytes[64];
    while (::read(descriptor, bytes, sizeof bytes) > 0) {}
}

bool watchInstallerRequests(std::function<void()>) { return false; }

}  // namespace quillmark::platform
