// SPDX-License-Identifier: GPL-3.0-or-later
// File identity on Windows: the file's handle information, the change time from its basic
// information.
#include "platform/file_identity.h"

#include "platform/windows_api.h"

namespace quillmark::platform {
namespace {

constexpr std::int64_t kUnixEpoch = 116'444'736'000'000'000;  // 1970-01-01 in 100 ns since 1601

std::int64_t nanoseconds(std::uint64_t hundreds) { return (std::int64_t(hundreds) - kUnixEpoch) * 100; }
std::int64_t nanoseconds(const FILETIME& t) {
    return nanoseconds((std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

}  // namespace

std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path) {
    // Opened only to look at: no reading or writing is kept out meanwhile.
    const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info {};
    FILE_BASIC_INFO basic {};
    const bool known = GetFileInformationByHandle(file, &info) &&
                       GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic);
    CloseHandle(file);
    if (!known) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                        (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                        nanoseconds(info.ftLastWriteTime), nanoseconds(std::uint64_t(basic.ChangeTime.QuadPart))};
}

std::int64_t fileClockNow() {
    FILETIME now {};
    GetSystemTimePreciseAsFileTime(&now);
    return nanoseconds(now);
}

}  // namespace quillmark::platform
