// SPDX-License-Identifier: GPL-3.0-or-later
// The platform layer on POSIX systems (Linux): Windows-1252 as the ANSI code page, and files
// replaced by rename after fsync.
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <random>
#include <system_error>

#include "platform/append_file.h"
#include "platform/windows1252.h"

namespace quillmark::platform {
namespace fs = std::filesystem;
namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit on links in a path

// Closes the descriptor and, unless released, removes the file it was created as.
class TempFile {
public:
    TempFile(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!released_) ::unlink(path_.c_str());
    }
    int fd() const { return fd_; }
    const fs::path& path() const { return path_; }
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }
    void release() { released_ = true; }

private:
    int fd_;
    fs::path path_;
    bool released_ = false;
};

[[noreturn]] void fail(SystemError::Step step, int code) { throw SystemError{step, code}; }

// The file a path names once every symbolic link at its end is followed.
fs::path followLinks(fs::path path) {
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::error_code ec;
        fs::path link = fs::read_symlink(path, ec);
        if (ec) fail(SystemError::Step::Create, ec.value());
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    fail(SystemError::Step::Create, ELOOP);
}

TempFile createBeside(const fs::path& target, mode_t mode) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string hidden = ".";
        hidden += target.filename().string();
        hidden += '.';
        hidden += std::to_string(random() % 1000000000);
        hidden += ".tmp";
        const fs::path name = folder / hidden;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) return TempFile(fd, name);
        if (errno != EEXIST) fail(SystemError::Step::Create, errno);
    }
    fail(SystemError::Step::Create, EEXIST);
}

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) fail(SystemError::Step::Write, errno);
        if (written == 0) fail(SystemError::Step::Write, ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void flushFolder(const fs::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // the new file is in place; only its durability across a power cut is weaker
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::u16string decodeAnsi(std::string_view bytes) { return decodeWindows1252(bytes); }

std::size_t appendAnsi(std::string_view bytes, bool, std::u16string& out) {
    appendWindows1252Text(bytes, out);  // one byte, one character: any cut will do
    return bytes.size();
}

std::optional<std::string> encodeAnsiExact(std::u16string_view text) {
    return encodeWindows1252(text);
}

bool appendAnsiExact(std::u16string_view text, std::string& out) { return appendWindows1252Bytes(text, out); }

bool ansiOneCharacterPerByte() { return true; }

std::string systemErrorText(int code) {
    if (code == kNotARegularFile) return "Não é um arquivo comum";
    return std::system_category().message(code);
}

std::string briefErrorText(int code) {
    switch (code) {
        case ENOSPC:
        case EDQUOT: return "disco cheio";
        case EACCES:
        case EPERM: return "sem permissão";
        case EROFS: return "disco só de leitura";
        case ENOENT:
        case ENOTDIR: return "a pasta não existe";
        case EIO: return "erro do disco";
        default: return systemErrorText(code);
    }
}

bool readFileInPieces(const fs::path& path, std::size_t maxBytes, const std::function<void(std::size_t)>& sized,
                      const std::function<void(std::string_view)>& piece) {
    // A FIFO would block the open (and a device might be touched by it): only a regular file is
    // opened, without blocking, and checked again once open in case it was swapped meanwhile.
    const auto refuseAllButRegular = [](const struct stat& st) {
        if (S_ISDIR(st.st_mode)) fail(SystemError::Step::Open, EISDIR);
        if (!S_ISREG(st.st_mode)) fail(SystemError::Step::Open, kNotARegularFile);
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) fail(SystemError::Step::Open, errno);
    refuseAllButRegular(st);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) fail(SystemError::Step::Open, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0) fail(SystemError::Step::Open, errno);
    refuseAllButRegular(st);
    if (static_cast<std::size_t>(st.st_size) > maxBytes) return false;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    sized(static_cast<std::size_t>(st.st_size));
    // A small buffer that stays in the cache: the file is never held twice.
    const std::unique_ptr<char[]> buffer(new char[kReadPiece]);
    std::size_t total = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.get(), kReadPiece);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail(SystemError::Step::Open, errno);
        if (got == 0) return true;
        total += static_cast<std::size_t>(got);
        if (total > maxBytes) return false;  // it grew while being read
        piece(std::string_view(buffer.get(), static_cast<std::size_t>(got)));
    }
}

namespace {

// Writes what `fill` makes into the temporary file and gets it to the disk, closed.
void fillAndSync(TempFile& temp, const std::function<void(ByteSink&)>& fill) {
    struct Sink final : ByteSink {
        int fd;
        explicit Sink(int f) : fd(f) {}
        void write(std::string_view bytes) override { writeAll(fd, bytes); }
        void restart() override {
            if (::lseek(fd, 0, SEEK_SET) != 0 || ::ftruncate(fd, 0) != 0) fail(SystemError::Step::Write, errno);
        }
    } sink(temp.fd());
    fill(sink);
    if (::fsync(temp.fd()) != 0) fail(SystemError::Step::Write, errno);
    if (temp.close() != 0) fail(SystemError::Step::Write, errno);
}

}  // namespace

void replaceJournal(const fs::path& path, const std::function<void(ByteSink&)>& fill) {
    TempFile temp = createBeside(path, 0600);
    fillAndSync(temp, fill);
    if (::rename(temp.path().c_str(), path.c_str()) != 0) fail(SystemError::Step::Replace, errno);
    temp.release();
    flushFolder(path.parent_path());
}

void replaceFileContents(const fs::path& path, const std::function<void(ByteSink&)>& fill) {
    const fs::path target = followLinks(path);
    struct stat st {};
    mode_t mode = 0666;  // the umask applies to a new file
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists) {
        if (S_ISDIR(st.st_mode)) fail(SystemError::Step::Create, EISDIR);
        // A FIFO or a device would be replaced by a regular file, and the reader of a FIFO or the
        // user of a device left with something else.
        if (!S_ISREG(st.st_mode)) fail(SystemError::Step::Create, kNotARegularFile);
        // Read-only as Windows knows it: no write bit at all. Checked here because a rename would
        // replace the file, and access() says yes to root whatever the bits are.
        if ((st.st_mode & 0222) == 0) fail(SystemError::Step::Create, EACCES);
        mode = st.st_mode & 07777;
    }

    TempFile temp = createBeside(target, mode);
    if (exists) ::fchmod(temp.fd(), mode);  // keep the old file's permissions past the umask
    fillAndSync(temp, fill);
    if (::rename(temp.path().c_str(), target.c_str()) != 0) fail(SystemError::Step::Replace, errno);
    temp.release();
    flushFolder(target.parent_path());
}

void preferLargePages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Transparent huge pages come in 2 MiB; only whole ones inside the buffer can be asked for.
    constexpr std::uintptr_t kLarge = std::uintptr_t{2} * 1024 * 1024;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t from = (start + kLarge - 1) & ~(kLarge - 1);
    const std::uintptr_t to = (start + bytes) & ~(kLarge - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

bool isTitleBarDoubleClick(const void*) { return false; }

}  // namespace quillmark::platform
