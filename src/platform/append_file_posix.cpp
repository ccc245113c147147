// SPDX-License-Identifier: GPL-3.0-or-later
// Journal files on POSIX systems: writes at the known end, fsync, and mode 0600 / 0700.
#include "platform/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/platform.h"

namespace quillmark::platform {

AppendFile::AppendFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw SystemError{SystemError::Step::Create, errno};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int code = errno != 0 ? errno : kNotARegularFile;
        ::close(fd);
        throw SystemError{SystemError::Step::Create, S_ISREG(st.st_mode) ? code : kNotARegularFile};
    }
    handle_ = fd;
    size_ = std::uint64_t(st.st_size);
}

void AppendFile::append(std::string_view bytes) {
    const int fd = int(handle_);
    std::string_view rest = bytes;
    std::uint64_t at = size_;
    while (!rest.empty()) {
        // Written at the end as this program knows it: what a failed write left is written over.
        const ssize_t written = ::pwrite(fd, rest.data(), rest.size(), off_t(at));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const int code = written < 0 ? errno : ENOSPC;
            // A record cut short would end the journal there: what follows must come after a
            // whole record, so the file goes back to where it ended.
            if (::ftruncate(fd, off_t(size_)) != 0) {}
            throw SystemError{SystemError::Step::Write, code};
        }
        rest.remove_prefix(std::size_t(written));
        at += std::uint64_t(written);
    }
    size_ += bytes.size();
}

void AppendFile::sync() {
    if (!isOpen()) return;
    if (::fsync(int(handle_)) != 0) throw SystemError{SystemError::Step::Write, errno};
}

void AppendFile::close() {
    if (isOpen()) ::close(int(std::exchange(handle_, -1)));
}

bool AppendFile::isAt(const std::filesystem::path& path) const {
    struct stat open {};
    struct stat named {};
    return isOpen() && ::fstat(int(handle_), &open) == 0 && open.st_nlink > 0 &&
           ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool makePrivateFolder(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return standingAt(path) == Standing::Folder;
}

Standing standingAt(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? Standing::Nothing : Standing::Other;
    if (S_ISREG(st.st_mode)) return Standing::File;
    if (S_ISDIR(st.st_mode)) return Standing::Folder;
    return Standing::Other;
}

}  // namespace quillmark::platform
