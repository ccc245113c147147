// SPDX-License-Identifier: GPL-3.0-or-later
// The steps of a crash test's writer, shared by crash_writer and journal_writer so that both
// count, print and stop the same way. The steps are the calls into the system that the program's
// writes make, which the writer's link routes through the wrappers below (see CMakeLists.txt).
// Each step is printed on a line of its own before it is taken ("<n> <call> <file> ..."), and
// the writer stops itself (SIGSTOP) before step `stopAt`, for the test to kill it there.
//
// Include it in one file of a writer: it defines the wrappers. A writer adds those of the calls
// that only its own writes make.
//
// A write() passes on at most kWritePiece bytes, as the system may: the loops over short writes
// then take many steps through a large file, and kills fall all over its bytes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace {

constexpr std::size_t kWritePiece = 32 * 1024;

long stopAt = 0;  // counted from 1; 0 never stops
std::atomic<long> steps = 0;
std::mutex filesMutex;  // a journal's worker thread opens and closes files too
std::map<int, std::string> openFiles;  // descriptor: the path it was opened with

std::string nameOf(int fd) {
    std::lock_guard lock(filesMutex);
    const auto found = openFiles.find(fd);
    return found == openFiles.end() ? "fd " + std::to_string(fd) : found->second;
}

// The next step: printed, then taken unless it is the one to stop before.
[[gnu::format(printf, 1, 2)]] void step(const char* format, ...) {
    const long n = ++steps;
    char line[1200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    ::dprintf(STDOUT_FILENO, "%ld %s\n", n, line);
    if (n == stopAt) ::raise(SIGSTOP);  // the test kills it here
}

}  // namespace

// The calls as the program's writes make them; __real_* are the system's.
extern "C" {
int __real_open(const char* path, int flags, ...);
int __real_close(int fd);
ssize_t __real_write(int fd, const void* data, size_t size);
int __real_fsync(int fd);
int __real_fdatasync(int fd);
int __real_ftruncate(int fd, off_t length);
int __real_fchmod(int fd, mode_t mode);
int __real_rename(const char* from, const char* to);
int __real_unlink(const char* path);

int __wrap_open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    step("open %s%s", path, (flags & O_CREAT) != 0 ? " (create)" : "");
    const int fd = __real_open(path, flags, mode);
    if (fd >= 0) {
        std::lock_guard lock(filesMutex);
        openFiles[fd] = path;
    }
    return fd;
}
int __wrap_close(int fd) {
    step("close %s", nameOf(fd).c_str());
    {
        std::lock_guard lock(filesMutex);
        openFiles.erase(fd);
    }
    return __real_close(fd);
}
ssize_t __wrap_write(int fd, const void* data, size_t size) {
    size = std::min(size, kWritePiece);
    step("write %s %zu", nameOf(fd).c_str(), size);
    return __real_write(fd, data, size);
}
int __wrap_fsync(int fd) {
    step("fsync %s", nameOf(fd).c_str());
    return __real_fsync(fd);
}
int __wrap_fdatasync(int fd) {
    // As good as an fsync for the tests.
    step("fsync %s", nameOf(fd).c_str());
    return __real_fdatasync(fd);
}
int __wrap_ftruncate(int fd, off_t length) {
    step("ftruncate %s %lld", nameOf(fd).c_str(), static_cast<long long>(length));
    return __real_ftruncate(fd, length);
}
int __wrap_fchmod(int fd, mode_t mode) {
    step("fchmod %s %o", nameOf(fd).c_str(), static_cast<unsigned>(mode));
    return __real_fchmod(fd, mode);
}
int __wrap_rename(const char* from, const char* to) {
    step("rename %s %s", from, to);
    return __real_rename(from, to);
}
int __wrap_unlink(const char* path) {
    step("unlink %s", path);
    return __real_unlink(path);
}
}
