// Plays the journal script (journal_script.h) through the recovery journals as the window does,
// and stops itself (SIGSTOP) just before a chosen step, for the journal crash test to kill it
// there.
//   journal_writer <stop>
// Run in the folder that holds the stored files. The steps are the calls into the system that
// the journals and the stored files' writes make, which the link routes through the wrappers
// below (see CMakeLists.txt); <stop> counts them from 1, 0 never stops. Each step is printed on a
// line of its own before it is taken ("<n> <call> <file> ..."), and each action of the script on
// a line "did <index>" once it is done, so that the test knows what was flushed before a kill.
//
// The journals write only when they are flushed (their timers are set far beyond the run): the
// worker thread then runs while the script's thread waits, and the steps come in the same order
// in every run. A restart that removes a journal (due at once) is flushed at once for the same
// reason, before anything else is read or written.
//
// A write passes on few bytes at a time, as the system may: kills fall inside records and on
// their boundaries.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "journal_script.h"
#include "storage/data_folder.h"
#include "storage/journal.h"
#include "storage/text_file.h"

using namespace quillmark;

namespace {

constexpr std::size_t kWritePiece = 32 * 1024;
// The sizes a journal's pwrite() passes on in turn, for cuts on a record's boundary (two records
// of one character are 116 bytes) and inside records.
constexpr std::size_t kAppendPieces[] = {116, 97, 290, 8192};

long stopAt = 0;
std::atomic<long> steps = 0;
std::mutex filesMutex;
std::map<int, std::string> openFiles;  // descriptor: the path it was opened with
std::size_t appendPiece = 0;

std::string nameOf(int fd) {
    std::lock_guard lock(filesMutex);
    const auto found = openFiles.find(fd);
    return found == openFiles.end() ? "fd " + std::to_string(fd) : found->second;
}

// The next step: printed, then taken unless it is the one to stop before.
void step(const char* format, ...) {
    const long n = ++steps;
    char line[1200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    ::dprintf(STDOUT_FILENO, "%ld %s\n", n, line);
    if (n == stopAt) ::raise(SIGSTOP);  // the test kills it here
}

}  // namespace

// The calls as the journals and the writes make them; __real_* are the system's.
extern "C" {
int __real_open(const char* path, int flags, ...);
int __real_close(int fd);
ssize_t __real_write(int fd, const void* data, size_t size);
ssize_t __real_pwrite(int fd, const void* data, size_t size, off_t offset);
int __real_fsync(int fd);
int __real_fdatasync(int fd);
int __real_ftruncate(int fd, off_t length);
int __real_fchmod(int fd, mode_t mode);
int __real_rename(const char* from, const char* to);
int __real_unlink(const char* path);
int __real_mkdir(const char* path, mode_t mode);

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
    if (fd >= 0) {
        std::lock_guard lock(filesMutex);
        openFiles[fd] = path;
    }
    return fd;
}
int __wrap_close(int fd) {
    step("close %s", nameOf(fd).c_str());
    {
        std::lock_guard lock(filesMutex);
        openFiles.erase(fd);
    }
    return __real_close(fd);
}
ssize_t __wrap_write(int fd, const void* data, size_t size) {
    size = std::min(size, kWritePiece);
    step("write %s %zu", nameOf(fd).c_str(), size);
    return __real_write(fd, data, size);
}
ssize_t __wrap_pwrite(int fd, const void* data, size_t size, off_t offset) {
    size = std::min(size, kAppendPieces[appendPiece++ % std::size(kAppendPieces)]);
    step("pwrite %s %zu at %lld", nameOf(fd).c_str(), size, static_cast<long long>(offset));
    return __real_pwrite(fd, data, size, offset);
}
int __wrap_fsync(int fd) {
    step("fsync %s", nameOf(fd).c_str());
    return __real_fsync(fd);
}
int __wrap_fdatasync(int fd) {
    step("fsync %s", nameOf(fd).c_str());  // as good as an fsync for the test
    return __real_fdatasync(fd);
}
int __wrap_ftruncate(int fd, off_t length) {
    step("ftruncate %s %lld", nameOf(fd).c_str(), static_cast<long long>(length));
    return __real_ftruncate(fd, length);
}
int __wrap_fchmod(int fd, mode_t mode) {
    step("fchmod %s %o", nameOf(fd).c_str(), static_cast<unsigned>(mode));
    return __real_fchmod(fd, mode);
}
int __wrap_rename(const char* from, const char* to) {
    step("rename %s %s", from, to);
    return __real_rename(from, to);
}
int __wrap_unlink(const char* path) {
    step("unlink %s", path);
    return __real_unlink(path);
}
int __wrap_mkdir(const char* path, mode_t mode) {
    step("mkdir %s", path);
    return __real_mkdir(path, mode);
}

// std::filesystem::remove, which removes the journals, calls remove() from inside the C++
// library, where --wrap does not reach: this definition takes the place of the C library's.
int remove(const char* path) noexcept {
    static const auto real = reinterpret_cast<int (*)(const char*)>(::dlsym(RTLD_NEXT, "remove"));
    step("remove %s", path);
    return real(path);
}
}

namespace {

namespace journal = storage::journal;
using testing::ScriptAction;

// The script's areas as the window holds them: the text, the journal's number.
struct Area {
    std::u16string text;
    int id = -1;
};

// As the window's start: the stored file read, a journal left by a killed run replayed onto it.
void start(journal::JournalSet& journals, const testing::ScriptArea& script, Area& area) {
    const std::u16string stored = storage::readTextFile(script.stored, std::size_t{1} << 30);
    area.id = journals.add(std::filesystem::path(storage::journalFile(script.stored)).filename().string());
    area.text = stored;
    if (std::filesystem::exists(journals.path(area.id))) {
        const std::string bytes = storage::readFile(journals.path(area.id), std::size_t{1} << 30);
        const journal::Replay replayed = journal::replay(bytes, &stored);
        if (replayed.baseMatched && replayed.text) area.text = *replayed.text;
    }
    if (area.text == stored)
        journals.restart(area.id, journal::identify(stored));
    else
        journals.restart(area.id, journal::identify(stored), area.text);
}

// As the window saves: the journal first says what is about to be written, on the disk.
void save(journal::JournalSet& journals, const testing::ScriptArea& script, const Area& area) {
    const journal::Identity identity = journal::identify(area.text);
    journals.saving(area.id, identity);
    journals.flush();
    storage::writeTextFile(script.stored, area.text);
    journals.restart(area.id, identity);
    journals.flush();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "journal_writer <stop>\n");
        return 2;
    }
    stopAt = std::atol(argv[1]);
    const testing::JournalScript script = testing::journalScript();
    bool failed = false;
    try {
        std::vector<Area> areas(script.areas.size());
        auto journals = std::make_unique<journal::JournalSet>(
            std::filesystem::path(storage::kRecoveryFolder),
            journal::JournalSet::Timing{std::chrono::hours(24), std::chrono::hours(24)});
        for (std::size_t i = 0; i < script.actions.size(); ++i) {
            const ScriptAction& action = script.actions[i];
            Area* area = action.area >= 0 ? &areas.at(std::size_t(action.area)) : nullptr;
            switch (action.kind) {
            case ScriptAction::Kind::Start:
                for (std::size_t a = 0; a < areas.size(); ++a) {
                    start(*journals, script.areas[a], areas[a]);
                    journals->flush();
                }
                break;
            case ScriptAction::Kind::Edit:
                testing::applyAction(area->text, action);
                journals->change(area->id, action.position, action.removed, action.inserted, area->text);
                break;
            case ScriptAction::Kind::Replace:
                testing::applyAction(area->text, action);
                journals->replaced(area->id, area->text);
                break;
            case ScriptAction::Kind::Flush:
                journals->flush();
                break;
            case ScriptAction::Kind::Save:
                save(*journals, script.areas.at(std::size_t(action.area)), *area);
                break;
            case ScriptAction::Kind::Close:
                for (std::size_t a = 0; a < areas.size(); ++a) save(*journals, script.areas[a], areas[a]);
                journals.reset();
                break;
            }
            if (journals) {
                for (const std::string& failure : journals->takeFailures()) {
                    std::fprintf(stderr, "journal_writer: %s\n", failure.c_str());
                    failed = true;
                }
            }
            ::dprintf(STDOUT_FILENO, "did %zu\n", i);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "journal_writer: %s\n", error.what());
        return 1;
    }
    return failed ? 1 : 0;
}
