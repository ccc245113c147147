// SPDX-License-Identifier: GPL-3.0-or-later
// Journal files on Windows: FILE_APPEND_DATA and FlushFileBuffers. The folder inherits the rights
// of the user's own folder it is made in.
#include "platform/append_file.h"

#include "platform/platform.h"
#include "platform/windows_api.h"

#include <algorithm>
#include <utility>

namespace quillmark::platform {
namespace {

HANDLE native(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

constexpr std::size_t kPiece = std::size_t{1} << 24;

}  // namespace

AppendFile::AppendFile(const std::filesystem::path& path) {
    // A reparse point (a link, a junction) is opened as itself, and refused: never followed. Others
    // may read it (a backup program), but neither write, remove nor rename it while it is open: a
    // removal would only be pending, and what is written after it lost at the close.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw SystemError{SystemError::Step::Create, int(GetLastError())};
    LARGE_INTEGER size{};
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size) ||
        !GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        CloseHandle(file);
        throw SystemError{SystemError::Step::Create, kNotARegularFile};
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    size_ = std::uint64_t(size.QuadPart);
}

void AppendFile::append(std::string_view bytes) {
    std::string_view rest = bytes;
    std::uint64_t at = size_;
    while (!rest.empty()) {
        // Written at the end as this program knows it: what failed before is written over.
        OVERLAPPED where{};
        where.Offset = DWORD(at);
        where.OffsetHigh = DWORD(at >> 32);
        DWORD written = 0;
        if (!WriteFile(native(handle_), rest.data(), DWORD(std::min(rest.size(), kPiece)), &written, &where) ||
            written == 0) {
            const DWORD code = written == 0 && GetLastError() == ERROR_SUCCESS ? ERROR_DISK_FULL : GetLastError();
            // Back to the end of the last whole record.
            FILE_END_OF_FILE_INFO end{};
            end.EndOfFile.QuadPart = LONGLONG(size_);
            SetFileInformationByHandle(native(handle_), FileEndOfFileInfo, &end, sizeof end);
            throw SystemError{SystemError::Step::Write, int(code)};
        }
        rest.remove_prefix(written);
        at += written;
    }
    size_ += bytes.size();
}

void AppendFile::sync() {
    if (!isOpen()) return;
    if (!FlushFileBuffers(native(handle_))) throw SystemError{SystemError::Step::Write, int(GetLastError())};
}

void AppendFile::close() {
    if (isOpen()) CloseHandle(native(std::exchange(handle_, -1)));
}

bool AppendFile::isAt(const std::filesystem::path& path) const {
    BY_HANDLE_FILE_INFORMATION open{};
    if (!isOpen() || !GetFileInformationByHandle(native(handle_), &open) || open.nNumberOfLinks == 0) return false;
    // Removed while open, where the system keeps the name until the last handle goes.
    FILE_STANDARD_INFO standard{};
    if (GetFileInformationByHandleEx(native(handle_), FileStandardInfo, &standard, sizeof standard) &&
        standard.DeletePending)
        return false;
    const HANDLE named = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION there{};
    const bool same = GetFileInformationByHandle(named, &there) &&
                      there.dwVolumeSerialNumber == open.dwVolumeSerialNumber &&
                      there.nFileIndexHigh == open.nFileIndexHigh && there.nFileIndexLow == open.nFileIndexLow;
    CloseHandle(named);
    return same;
}

bool makePrivateFolder(const std::filesystem::path& path) {
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    return standingAt(path) == Standing::Folder;
}

Standing standingAt(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Standing::Nothing : Standing::Other;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Standing::Other;
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? Standing::Folder : Standing::File;
}

}  // namespace quillmark::platform
