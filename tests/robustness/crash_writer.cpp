// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the crash test's files through the program's own write path and stops itself (SIGSTOP)
// just before a chosen step of those writes, for the test to kill it there.
//   crash_writer <stop> <file> <version> [<file> <version> ...]
// Run in the folder that holds the files; each pair writes version <version> of file <file>.
// The steps are the calls into the system that the write path makes (syscall_steps.h, and lseek
// below) and the return of each whole write. <stop> counts them from 1 over all the writes; 0
// never stops. Each step is printed on a line of its own before it is taken, so that the test can
// name the point of a kill.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "crash_files.h"
#include "storage/text_file.h"
#include "syscall_steps.h"

using namespace quillmark;

// A write that starts over (in UTF-8) seeks back to the start of its file: a step of this writer
// alone.
extern "C" {
off_t __real_lseek(int fd, off_t offset, int whence);

off_t __wrap_lseek(int fd, off_t offset, int whence) {
    step("lseek %s %lld", nameOf(fd).c_str(), static_cast<long long>(offset));
    return __real_lseek(fd, offset, whence);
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
