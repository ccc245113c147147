// SPDX-License-Identifier: GPL-3.0-or-later
// Plays the journal script (journal_script.h) through the recovery journals as the window does,
// and stops itself (SIGSTOP) just before a chosen step, for the journal crash test to kill it
// there.
//   journal_writer <stop>
// Run in the folder that holds the stored files. The steps are the calls into the system that
// the journals and the stored files' writes make (syscall_steps.h, and those below); <stop>
// counts them from 1, 0 never stops. Each step is printed on a line of its own before it is taken
// ("<n> <call> <file> ..."), and each action of the script on a line "did <index>" once it is
// done, so that the test knows what was flushed before a kill.
//
// The journals write only when they are flushed (their timers are set far beyond the run): the
// worker thread then runs while the script's thread waits, and the steps come in the same order
// in every run. A restart that removes a journal (due at once) is flushed at once for the same
// reason, before anything else is read or written.
//
// A pwrite passes on few bytes at a time, as the system may: kills fall inside records and on
// their boundaries.
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "journal_script.h"
#include "storage/data_folder.h"
#include "storage/journal.h"
#include "storage/text_file.h"
#include "syscall_steps.h"

using namespace quillmark;

namespace {

// The sizes a journal's pwrite() passes on in turn, for cuts on a record's boundary (two records
// of one character are 116 bytes) and inside records.
constexpr std::size_t kAppendPieces[] = {116, 97, 290, 8192};
std::size_t appendPiece = 0;

}  // namespace

// The calls that only the journals make, besides those of syscall_steps.h.
extern "C" {
ssize_t __real_pwrite(int fd, const void* data, size_t size, off_t offset);
int __real_mkdir(const char* path, mode_t mode);

ssize_t __wrap_pwrite(int fd, const void* data, size_t size, off_t offset) {
    size = std::min(size, kAppendPieces[appendPiece++ % std::size(kAppendPieces)]);
    step("pwrite %s %zu at %lld", nameOf(fd).c_str(), size, static_cast<long long>(offset));
    return __real_pwrite(fd, data, size, offset);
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
