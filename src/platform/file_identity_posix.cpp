// SPDX-License-Identifier: GPL-3.0-or-later
// File identity on POSIX systems: stat(2).
#include "platform/file_identity.h"

#include <sys/stat.h>
#include <time.h>

namespace quillmark::platform {
namespace {

// Seconds are widened before the multiplication, so a 32-bit time_t cannot overflow: 2 s and 5 ns
// give 2'000'000'005.
std::int64_t nanoseconds(const timespec& t) { return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

}  // namespace

std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Filled by position: swapping the two times would still compile.
    return FileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::uint64_t(st.st_size),
                        nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

std::int64_t fileClockNow() {
    // Wall-clock time shares the epoch of stat's times; a monotonic clock could not be compared
    // with them.
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

}  // namespace quillmark::platform
