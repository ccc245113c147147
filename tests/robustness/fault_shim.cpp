// SPDX-License-Identifier: GPL-3.0-or-later
// A preloaded library that makes chosen system calls fail, for the fault tests.
//
// It reads its orders from the file that QUILLMARK_FAULT_CONTROL names, again whenever that file
// changes; without the variable, or with the file missing or empty, every call goes straight
// through. The file holds lines of key=value:
//   call=open|write|fsync|rename   the call that fails (open covers open, openat and creat)
//   path=<glob>                    the paths it fails for (fnmatch, '*' crosses '/'); a write or
//                                  fsync is matched by the path of its descriptor, a rename by
//                                  either of its paths
//   errno=ENOSPC|EACCES|EIO|EROFS  the error it fails with
//   skip=<n>                       let the first n matching calls through (0 when not given)
//   short=1                        (write) the first failing write writes half its bytes and
//                                  succeeds, as on a disk that fills up midway; the next fails
// Every failure it causes is counted in QUILLMARK_FAULT_CONTROL with ".fired" appended.
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum class Call { None, Open, Write, Fsync, Rename };

struct Orders {
    Call call = Call::None;
    char path[1024] = "";
    int error = 0;
    long skip = 0;
    bool shortWrite = false;
};

pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
Orders orders;
struct stat ordersFile {};  // the control file as last read: a change of it means new orders
long matched = 0;           // matching calls since the orders were read
long fired = 0;

// The shim's own file access goes around the wrappers below.
int rawOpen(const char* path, int flags, mode_t mode = 0) { return int(::syscall(SYS_openat, AT_FDCWD, path, flags, mode)); }
ssize_t rawWrite(int fd, const void* data, size_t size) { return ::syscall(SYS_write, fd, data, size); }

int errorNamed(const char* name) {
    if (std::strcmp(name, "ENOSPC") == 0) return ENOSPC;
    if (std::strcmp(name, "EACCES") == 0) return EACCES;
    if (std::strcmp(name, "EIO") == 0) return EIO;
    if (std::strcmp(name, "EROFS") == 0) return EROFS;
    return std::atoi(name);
}

Call callNamed(const char* name) {
    if (std::strcmp(name, "open") == 0) return Call::Open;
    if (std::strcmp(name, "write") == 0) return Call::Write;
    if (std::strcmp(name, "fsync") == 0) return Call::Fsync;
    if (std::strcmp(name, "rename") == 0) return Call::Rename;
    return Call::None;
}

// Reads the orders again when the control file changed. Called with the lock held.
void refresh() {
    const char* control = std::getenv("QUILLMARK_FAULT_CONTROL");
    struct stat now {};
    if (control == nullptr || ::stat(control, &now) != 0) {
        orders = Orders{};
        ordersFile = {};
        return;
    }
    if (now.st_ino == ordersFile.st_ino && now.st_size == ordersFile.st_size &&
        now.st_mtim.tv_sec == ordersFile.st_mtim.tv_sec && now.st_mtim.tv_nsec == ordersFile.st_mtim.tv_nsec)
        return;
    ordersFile = now;
    orders = Orders{};
    matched = 0;
    char text[4096];
    const int fd = rawOpen(control, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    const ssize_t size = ::syscall(SYS_read, fd, text, sizeof text - 1);
    ::syscall(SYS_close, fd);
    text[size > 0 ? size : 0] = '\0';
    char* rest = nullptr;
    for (char* line = ::strtok_r(text, "\n", &rest); line != nullptr; line = ::strtok_r(nullptr, "\n", &rest)) {
        char* value = std::strchr(line, '=');
        if (value == nullptr) continue;
        *value++ = '\0';
        if (std::strcmp(line, "call") == 0) orders.call = callNamed(value);
        if (std::strcmp(line, "path") == 0) std::snprintf(orders.path, sizeof orders.path, "%s", value);
        if (std::strcmp(line, "errno") == 0) orders.error = errorNamed(value);
        if (std::strcmp(line, "skip") == 0) orders.skip = std::atol(value);
        if (std::strcmp(line, "short") == 0) orders.shortWrite = std::atoi(value) != 0;
    }
}

void countFired() {
    ++fired;
    const char* control = std::getenv("QUILLMARK_FAULT_CONTROL");
    char name[1100], count[32];
    std::snprintf(name, sizeof name, "%s.fired", control);
    const int fd = rawOpen(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return;
    rawWrite(fd, count, size_t(std::snprintf(count, sizeof count, "%ld\n", fired)));
    ::syscall(SYS_close, fd);
}

bool matches(const char* path) { return path != nullptr && ::fnmatch(orders.path, path, 0) == 0; }

bool fdMatches(int fd) {
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t size = ::readlink(link, path, sizeof path - 1);
    if (size < 0) return false;
    path[size] = '\0';
    return matches(path);
}

enum class Verdict { Pass, Fail, Short };

// Whether this call fails; sets errno when it does.
Verdict judge(Call call, const char* path, const char* other = nullptr, int fd = -1) {
    pthread_mutex_lock(&lock);
    refresh();
    Verdict verdict = Verdict::Pass;
    if (orders.call == call && (fd >= 0 ? fdMatches(fd) : matches(path) || matches(other))) {
        if (matched++ >= orders.skip) {
            verdict = Verdict::Fail;
            if (orders.shortWrite && matched == orders.skip + 1) verdict = Verdict::Short;
            else countFired();
        }
    }
    const int error = orders.error;
    pthread_mutex_unlock(&lock);
    if (verdict == Verdict::Fail) errno = error;
    return verdict;
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

mode_t modeOf(int flags, va_list args) { return (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(args, int)) : 0; }

}  // namespace

extern "C" {

// Tells the tests that the shim is in place.
int quillmark_fault_shim_loaded() { return 1; }

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (judge(Call::Open, path) != Verdict::Pass) return -1;
    static auto real = next<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (judge(Call::Open, path) != Verdict::Pass) return -1;
    static auto real = next<int (*)(const char*, int, ...)>("open64");
    return real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (judge(Call::Open, path) != Verdict::Pass) return -1;
    static auto real = next<int (*)(int, const char*, int, ...)>("openat");
    return real(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (judge(Call::Open, path) != Verdict::Pass) return -1;
    static auto real = next<int (*)(int, const char*, int, ...)>("openat64");
    return real(dir, path, flags, mode);
}

int creat(const char* path, mode_t mode) {
    if (judge(Call::Open, path) != Verdict::Pass) return -1;
    static auto real = next<int (*)(const char*, mode_t)>("creat");
    return real(path, mode);
}

ssize_t write(int fd, const void* data, size_t size) {
    static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    switch (judge(Call::Write, nullptr, nullptr, fd)) {
        case Verdict::Fail: return -1;
        case Verdict::Short: return real(fd, data, size / 2);
        case Verdict::Pass: break;
    }
    return real(fd, data, size);
}

int fsync(int fd) {
    if (judge(Call::Fsync, nullptr, nullptr, fd) != Verdict::Pass) return -1;
    static auto real = next<int (*)(int)>("fsync");
    return real(fd);
}

int rename(const char* from, const char* to) {
    if (judge(Call::Rename, from, to) != Verdict::Pass) return -1;
    static auto real = next<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

}  // extern "C"
