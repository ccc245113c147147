// SPDX-License-Identifier: GPL-3.0-or-later
// Which file a path names and when it last changed, as the file system tells it: enough to know
// that a file read a moment ago is still the same file with the same contents.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace quillmark::platform {

// Two equal identities of one path, taken at two moments, mean the same file (device and file
// number) with the same size and the same times of last write and last change, to the file
// system's finest unit. Times are nanoseconds since 1970-01-01 UTC.
//   POSIX: st_dev, st_ino, st_size, st_mtim, st_ctim.
//   Windows: the volume serial number, the file index, the size, the last-write time and the
//   change time (100 ns units).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    std::int64_t written = 0;
    std::int64_t changed = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file a path names, links followed; nothing when it cannot be looked at.
std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path);

// The system clock that stamps those times, in the same unit.
std::int64_t fileClockNow();

// How long before a moment a file must have last changed for any later change to show in its
// identity. File systems keep their times in steps (a clock tick of some milliseconds; two
// seconds on FAT), and a second change within the step of the first leaves the times as they
// were: only a file whose last change lies a whole step before can be told apart from one
// changed again since.
inline constexpr std::chrono::nanoseconds kFileTimeStep = std::chrono::seconds(3);

}  // namespace quillmark::platform
