// The platform layer on POSIX systems (Linux): Windows-1252 as the ANSI code page, and files
// replaced by rename after fsync.
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

#include "storage/windows1252.h"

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

std::u16string decodeAnsi(std::string_view bytes) { return storage::decodeWindows1252(bytes); }

std::optional<std::string> encodeAnsiExact(std::u16string_view text) {
    return storage::encodeWindows1252(text);
}

std::string systemErrorText(int code) { return std::system_category().message(code); }

std::optional<std::string> readWholeFile(const fs::path& path, std::size_t maxBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(SystemError::Step::Open, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail(SystemError::Step::Open, errno);
    if (S_ISDIR(st.st_mode)) fail(SystemError::Step::Open, EISDIR);
    if (static_cast<std::size_t>(st.st_size) > maxBytes) return std::nullopt;

    // One byte more than the size, so that the end shows as a short read and the whole file is
    // never copied to a larger buffer just to find it.
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (bytes.size() > maxBytes) return std::nullopt;  // it grew while being read
            bytes.resize(bytes.size() + 65536);
        }
        const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail(SystemError::Step::Open, errno);
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
    }
    bytes.resize(have);
    if (bytes.size() > maxBytes) return std::nullopt;
    return bytes;
}

void replaceFileContents(const fs::path& path, std::string_view bytes) {
    const fs::path target = followLinks(path);
    struct stat st {};
    mode_t mode = 0666;  // the umask applies to a new file
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists) {
        if (S_ISDIR(st.st_mode)) fail(SystemError::Step::Create, EISDIR);
        // Read-only as Windows knows it: no write bit at all. Checked here because a rename would
        // replace the file, and access() says yes to root whatever the bits are.
        if ((st.st_mode & 0222) == 0) fail(SystemError::Step::Create, EACCES);
        mode = st.st_mode & 07777;
    }

    TempFile temp = createBeside(target, mode);
    if (exists) ::fchmod(temp.fd(), mode);  // keep the old file's permissions past the umask
    writeAll(temp.fd(), bytes);
    if (::fsync(temp.fd()) != 0) fail(SystemError::Step::Write, errno);
    if (temp.close() != 0) fail(SystemError::Step::Write, errno);
    if (::rename(temp.path().c_str(), target.c_str()) != 0) fail(SystemError::Step::Replace, errno);
    temp.release();
    flushFolder(target.parent_path());
}

}  // namespace quillmark::platform
