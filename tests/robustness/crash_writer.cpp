// Writes the crash test's files through the program's own write path and stops itself (SIGSTOP)
// just before a chosen step of those writes, for the test to kill it there.
//   crash_writer <stop> <file> <version> [<file> <version> ...]
// Run in the folder that holds the files; each pair writes version <version> of file <file>.
// The steps are the calls into the system that the write path makes, which the link routes
// through the wrappers below (see CMakeLists.txt), and the return of each whole write. <stop>
// counts them from 1 over all the writes; 0 never stops. Each step is printed on a line of its
// own before it is taken, so that the test can name the point of a kill.
//
// A write() here passes on at most kWritePiece bytes, as the system may: the path's loop over
// short writes then takes many steps through a large file, and kills fall all over its bytes.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "crash_files.h"
#include "storage/text_file.h"

using namespace quillmark;

namespace {

constexpr std::size_t kWritePiece = 32 * 1024;

long stopAt = 0;
long steps = 0;
std::map<int, std::string> openFiles;  // descriptor: the path it was opened with

std::string nameOf(int fd) {
    const auto found = openFiles.find(fd);
    return found == openFiles.end() ? "fd " + std::to_string(fd) : found->second;
}

// The next step: printed, then taken unless it is the one to stop before.
void step(const char* format, ...) {
    ++steps;
    char line[1200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    ::dprintf(STDOUT_FILENO, "%ld %s\n", steps, line);
    if (steps == stopAt) ::raise(SIGSTOP);  // the test kills it here
}

}  // namespace

// The calls as the write path makes them; __real_* are the system's.
extern "C" {
int __real_open(const char* path, int flags, ...);
int __real_close(int fd);
ssize_t __real_write(int fd, const void* data, size_t size);
int __real_fsync(int fd);
int __real_fdatasync(int fd);
int __real_ftruncate(int fd, off_t length);
off_t __real_lseek(int fd, off_t offset, int whence);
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
    if (fd >= 0) openFiles[fd] = path;
    return fd;
}
int __wrap_close(int fd) {
    step("close %s", nameOf(fd).c_str());
    openFiles.erase(fd);
    return __real_close(fd);
}
ssize_t __wrap_write(int fd, const void* data, size_t size) {
    size = std::min(size, kWritePiece);
    step("write %s %zu bytes", nameOf(fd).c_str(), size);
    return __real_write(fd, data, size);
}
int __wrap_fsync(int fd) {
    step("fsync %s", nameOf(fd).c_str());
    return __real_fsync(fd);
}
int __wrap_fdatasync(int fd) {
    step("fdatasync %s", nameOf(fd).c_str());
    return __real_fdatasync(fd);
}
int __wrap_ftruncate(int fd, off_t length) {
    step("ftruncate %s %lld", nameOf(fd).c_str(), static_cast<long long>(length));
    return __real_ftruncate(fd, length);
}
off_t __wrap_lseek(int fd, off_t offset, int whence) {
    step("lseek %s %lld", nameOf(fd).c_str(), static_cast<long long>(offset));
    return __real_lseek(fd, offset, whence);
}
int __wrap_fchmod(int fd, mode_t mode) {
    step("fchmod %s %o", nameOf(fd).c_str(), static_cast<unsigned>(mode));
    return __real_fchmod(fd, mode);
}
int __wrap_rename(const char* from, const char* to) {
    step("rename %s -> %s", from, to);
    return __real_rename(from, to);
}
int __wrap_unlink(const char* path) {
    step("unlink %s", path);
    return __real_unlink(path);
}
}

int main(int argc, char** argv) {
    const std::vector<testing::CrashFile> files = testing::crashFiles();
    if (argc < 2 || argc % 2 != 0) {
        std::fprintf(stderr, "crash_writer <stop> <file> <version> [<file> <version> ...]\n");
        return 2;
    }
    stopAt = std::atol(argv[1]);
    try {
        for (int arg = 2; arg + 1 < argc; arg += 2) {
            const std::size_t file = std::strtoul(argv[arg], nullptr, 10);
            const int version = std::atoi(argv[arg + 1]);
            if (file >= files.size() || (version != 0 && version != 1)) {
                std::fprintf(stderr, "crash_writer: no file %s, version %s\n", argv[arg], argv[arg + 1]);
                return 2;
            }
            storage::writeTextFile(files[file].path, files[file].versions[version]);
            step("return from the write of %s", files[file].path.c_str());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "crash_writer: %s\n", error.what());
        return 1;
    }
    return 0;
}
