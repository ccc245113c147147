// SPDX-License-Identifier: GPL-3.0-or-later
// Kills the journal writer (journal_writer.cpp) with SIGKILL before every step of its script in
// turn: every call into the system that the journals and the saves make, from the start through
// the keystrokes, the rewrites of a journal as its text, the saves and the removal of the
// journals at the close. After each kill, what the next start would find must be a text the
// area had, no older than the last flush that finished: the journal replayed onto the stored file
// (the stored file's text where the journal was left behind by a save, or where none is left).
// The writer stops itself before the chosen step and is killed there, so the points and what each
// must leave are the same in every run, however loaded the machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "journal_script.h"
#include "storage/codec.h"
#include "storage/data_folder.h"
#include "storage/journal.h"
#include "writer_process.h"

namespace {
namespace fs = std::filesystem;
namespace journal = quillmark::storage::journal;
using quillmark::testing::JournalScript;
using quillmark::testing::ScriptAction;

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void put(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Where a journal's last whole record ends: a record is its 48 bytes of start, whose last 8 are
// its number of characters, then those characters and an 8-byte hash.
std::size_t wholeRecordsEnd(const std::string& bytes) {
    std::size_t at = journal::kHeaderSize;
    while (bytes.size() - at >= 48) {
        std::uint64_t chars = 0;
        std::memcpy(&chars, bytes.data() + at + 32, 8);
        if (chars > journal::kMaxChars || bytes.size() - at < journal::kRecordOverhead + chars * 2) break;
        at += journal::kRecordOverhead + std::size_t(chars) * 2;
    }
    return at;
}

// One line of the writer: a step ("<n> <call> <file> ...") or an action done ("did <index>").
struct Line {
    long step = 0;     // 0 for an action done
    std::string text;  // the whole line
    std::string call;  // "pwrite", "rename" ...
    std::vector<std::string> args;
};

// The random part of temporary files' names is left out, for lines of two runs to compare.
Line parse(const std::string& text) {
    Line line;
    line.text = std::regex_replace(text, std::regex("\\.[0-9]+\\.tmp\\b"), ".N.tmp");
    std::istringstream words(line.text);
    std::string first;
    words >> first;
    if (first != "did") line.step = std::stol(first);
    words >> line.call;
    for (std::string word; words >> word;) line.args.push_back(word);
    return line;
}

using WriterRun = quillmark::testing::WriterRun<Line>;  // the writer's lines parsed

// Where each area stands after an action of the script.
struct Progress {
    std::size_t state = 0;    // the area's text: an index into its states
    std::size_t flushed = 0;  // the state the last finished flush left in the journal
    std::size_t saved = 0;    // the stored file: an index into its versions
};

// The texts each area goes through and the versions of its stored file, and where each area
// stands after each action (after[0]: before the first).
struct Expected {
    explicit Expected(const JournalScript& script) {
        const std::size_t n = script.areas.size();
        states.resize(n);
        stored.resize(n);
        for (std::size_t a = 0; a < n; ++a) {
            const auto& area = script.areas[a];
            states[a].push_back(area.leftOver.empty() ? area.storedText : area.leftOver);
            stored[a].push_back(quillmark::storage::encodeText(area.storedText));
        }
        after.emplace_back(n);
        for (const ScriptAction& action : script.actions) {
            std::vector<Progress> p = after.back();
            const auto save = [&](std::size_t a) {
                stored[a].push_back(quillmark::storage::encodeText(states[a][p[a].state]));
                p[a].saved = stored[a].size() - 1;
            };
            switch (action.kind) {
            case ScriptAction::Kind::Edit:
            case ScriptAction::Kind::Replace: {
                const std::size_t a = std::size_t(action.area);
                std::u16string text = states[a].back();
                quillmark::testing::applyAction(text, action);
                states[a].push_back(std::move(text));
                p[a].state = states[a].size() - 1;
                break;
            }
            case ScriptAction::Kind::Save:
                save(std::size_t(action.area));
                break;
            case ScriptAction::Kind::Close:
                for (std::size_t a = 0; a < n; ++a) save(a);
                break;
            case ScriptAction::Kind::Start:
            case ScriptAction::Kind::Flush:
                break;
            }
            if (action.kind != ScriptAction::Kind::Edit && action.kind != ScriptAction::Kind::Replace)
                for (Progress& area : p) area.flushed = area.state;
            after.push_back(std::move(p));
        }
    }
    std::vector<std::vector<std::u16string>> states;
    std::vector<std::vector<std::string>> stored;  // the encoded bytes
    std::vector<std::vector<Progress>> after;
};

// A scratch folder holding the stored files (and the journal a killed run left) as at the start
// of the script, and the writer run in it.
class Scratch {
public:
    explicit Scratch(const JournalScript& script) : script_(script) {
        std::string pattern = (fs::temp_directory_path() / "quillmark-journal-crash-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder");
        dir_ = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
        fs::remove(errorLog(), ec);
    }

    void reset() const {
        for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
        fs::create_directories(dir_ / "data");
        for (const auto& area : script_.areas) {
            put(dir_ / area.stored, quillmark::storage::encodeText(area.storedText));
            if (area.leftOver.empty()) continue;
            fs::create_directory(dir_ / quillmark::storage::kRecoveryFolder);
            put(dir_ / quillmark::storage::journalFile(area.stored), quillmark::testing::leftOverJournal(area));
        }
    }

    // The writer from the start of the script, killed before step `stop` or, with 0, left to finish.
    WriterRun run(long stop) const {
        reset();
        return quillmark::testing::runWriter({QUILLMARK_JOURNAL_WRITER, std::to_string(stop)}, dir_, errorLog(), stop,
                                             parse);
    }
    std::string errors() const { return bytesOf(errorLog()); }

    bool exists(const fs::path& relative) const { return fs::exists(dir_ / relative); }
    std::optional<std::string> read(const fs::path& relative) const {
        if (!fs::is_regular_file(dir_ / relative)) return std::nullopt;
        return bytesOf(dir_ / relative);
    }

    // Anything but the stored files, the journals, their folders and temporary files: a
    // description of the first one; `temps` the temporary files of journals found.
    std::string strayEntries(std::vector<fs::path>& temps) const {
        temps.clear();
        std::set<fs::path> known{"data", quillmark::storage::kRecoveryFolder};
        for (const auto& area : script_.areas) {
            known.insert(area.stored);
            known.insert(quillmark::storage::journalFile(area.stored));
        }
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
            const fs::path relative = entry.path().lexically_relative(dir_);
            if (known.contains(relative)) continue;
            const std::string name = relative.filename().string();
            bool temp = false;
            for (const fs::path& file : known) {
                const std::string prefix = "." + file.filename().string() + ".";
                temp = temp || (relative.parent_path() == file.parent_path() && name.starts_with(prefix) &&
                                name.ends_with(".tmp"));
            }
            if (!temp) return "unexpected " + relative.string();
            if (relative.parent_path() == quillmark::storage::kRecoveryFolder) temps.push_back(relative);
        }
        return "";
    }

private:
    std::string errorLog() const { return dir_.string() + ".err"; }

    const JournalScript& script_;
    fs::path dir_;
};

std::string folderOf(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? "." : parent.string();
}

// Where the kills landed, counted for the end of the test: each kind must have been met.
struct Landings {
    int torn = 0;            // a journal cut inside a record
    int betweenFlushes = 0;  // a journal ending on a record between the texts of two flushes
    int midCheckpoint = 0;   // the note's journal being rewritten as its text, the old one still there
    int afterSave = 0;       // a stored file saved, its old journal not yet removed
};

// What one area's files were at the previous kill, one step earlier.
struct Seen {
    std::optional<std::string> stored;
    std::optional<std::string> journal;
};

// The script, what it must leave, and one run of it to the end: its steps, in the order every
// run takes them.
class JournalCrash : public ::testing::Test {
protected:
    void SetUp() override {
        whole_ = scratch_.run(0);
        ASSERT_TRUE(whole_.finished()) << scratch_.errors();
        lineOfStep_.push_back(0);
        for (std::size_t i = 0; i < whole_.lines.size(); ++i)
            if (whole_.lines[i].step != 0) lineOfStep_.push_back(i);
    }
    long steps() const { return long(lineOfStep_.size()) - 1; }
    const Line& lineOfStep(long n) const { return whole_.lines[lineOfStep_[std::size_t(n)]]; }

    // Area a after a kill before step `stop`, with `done` actions done and `temps` the journals'
    // temporary files found.
    void checkArea(std::size_t a, long stop, std::size_t done, const std::vector<fs::path>& temps, Seen& seen,
                   Landings& landed) const;

    const JournalScript script_ = quillmark::testing::journalScript();
    const Expected expected_{script_};
    const Scratch scratch_{script_};
    WriterRun whole_;
    std::vector<std::size_t> lineOfStep_;  // step n is whole_.lines[lineOfStep_[n]]
};

void JournalCrash::checkArea(std::size_t a, long stop, std::size_t done, const std::vector<fs::path>& temps,
                             Seen& seen, Landings& landed) const {
    const std::string& storedPath = script_.areas[a].stored;
    const std::string journalPath = quillmark::storage::journalFile(storedPath);
    const std::string where = storedPath + " after a kill before step " + lineOfStep(stop).text + ", in action " +
                              std::to_string(done);
    const Progress& before = expected_.after[done][a];
    const Progress& during = expected_.after[std::min(done + 1, expected_.after.size() - 1)][a];
    const std::vector<std::u16string>& states = expected_.states[a];
    const std::vector<std::string>& versions = expected_.stored[a];

    // The stored file: its last save or the save under way, whole.
    const std::optional<std::string> stored = scratch_.read(storedPath);
    ASSERT_TRUE(stored) << where;
    ASSERT_TRUE(*stored == versions[before.saved] || *stored == versions[during.saved])
        << where << ": neither its saved version nor the one being saved";
    const std::u16string storedText = quillmark::storage::decodeText(*stored);

    // Each file changes only by a step meant for it: a rewrite of a journal leaves the old one as
    // it was until its rename, and a save leaves the stored file until its own.
    const std::optional<std::string> journalBytes = scratch_.read(journalPath);
    const Line last = stop > 1 ? lineOfStep(stop - 1) : Line{};
    const bool onJournal = !last.args.empty() && last.args[0] == journalPath;
    if (journalBytes != seen.journal) {
        const bool meant = (onJournal && (last.call == "pwrite" || last.call == "ftruncate" || last.call == "remove" ||
                                          (last.call == "open" && last.args.size() == 2))) ||  // made empty
                           (last.call == "rename" && last.args.at(1) == journalPath);
        EXPECT_TRUE(meant) << journalPath << " changed by the step " << last.text << ", " << where;
    }
    if (stored != seen.stored) {
        EXPECT_TRUE(last.call == "rename" && last.args.at(1) == storedPath)
            << storedPath << " changed by the step " << last.text << ", " << where;
    }
    seen = {stored, journalBytes};

    // What the next start would give the area. An empty journal was made and stopped before its
    // first record: nothing was typed in it.
    std::u16string recovered = storedText;
    if (journalBytes && !journalBytes->empty()) {
        const journal::Replay replayed = journal::replay(*journalBytes, &storedText);
        ASSERT_EQ(replayed.header, journal::Replay::Header::Valid) << where;
        EXPECT_FALSE(replayed.damaged) << where;
        // Cut inside a record: replayed up to the last whole one.
        const std::size_t wholeEnd = wholeRecordsEnd(*journalBytes);
        if (wholeEnd != journalBytes->size()) ++landed.torn;
        if (replayed.baseMatched) {
            ASSERT_TRUE(replayed.text) << where;
            EXPECT_EQ(journal::replay(journalBytes->substr(0, wholeEnd), &storedText).records, replayed.records)
                << where;
            recovered = *replayed.text;
        } else {
            // Left behind by a save that has just written the stored file: the window keeps that
            // file's text, and any copy it makes from the journal is a text the area had.
            ++landed.afterSave;
            EXPECT_EQ(*stored, versions[during.saved]) << where << ": a journal not of its stored file";
            EXPECT_EQ(replayed.base, journal::identify(quillmark::storage::decodeText(versions[before.saved])))
                << where;
            if (replayed.text) {
                const auto upToNow = states.begin() + std::ptrdiff_t(during.state) + 1;
                EXPECT_NE(std::find(states.begin(), upToNow, *replayed.text), upToNow)
                    << where << ": the journal gives a text the area never had";
            }
        }
        const std::string tempStart = "." + fs::path(journalPath).filename().string() + ".";
        for (const fs::path& temp : temps)
            if (a == quillmark::testing::kScriptNote && replayed.records > 1 &&
                temp.filename().string().starts_with(tempStart))
                ++landed.midCheckpoint;
    }
    bool found = false;
    for (std::size_t s = before.flushed; s <= during.state && !found; ++s) {
        if (states[s] != recovered) continue;
        found = true;
        if (s != before.flushed && s != during.state) ++landed.betweenFlushes;
    }
    EXPECT_TRUE(found) << where << ": the next start would give a text of " << recovered.size()
                       << " characters, not one the area had since the last flush (its states " << before.flushed
                       << " to " << during.state << ")";
}

// When a flush or a save has returned, what it wrote is on the disk, for a power cut: every
// journal and temporary file synced since its last write, every folder synced since a rename
// into it. A clean close leaves the saved files and nothing else.
TEST_F(JournalCrash, AFlushReturnsOnlyOnceWhatItWroteIsSynced) {
    std::set<std::string> unsynced;
    std::size_t done = 0;
    for (const Line& line : whole_.lines) {
        if (line.step == 0) {
            const ScriptAction::Kind kind = script_.actions.at(done++).kind;
            if (kind != ScriptAction::Kind::Edit && kind != ScriptAction::Kind::Replace) {
                std::string left;
                for (const std::string& file : unsynced) left += " " + file;
                EXPECT_TRUE(unsynced.empty()) << "not synced when action " << done - 1 << " returned:" << left;
            }
        } else if (line.call == "write" || line.call == "pwrite" || line.call == "ftruncate") {
            unsynced.insert(line.args.at(0));
        } else if (line.call == "fsync") {
            unsynced.erase(line.args.at(0));
        } else if (line.call == "rename") {
            EXPECT_FALSE(unsynced.contains(line.args.at(0))) << "renamed before it was synced: " << line.text;
            unsynced.erase(line.args.at(0));
            unsynced.insert(folderOf(line.args.at(1)));
        }
    }
    EXPECT_EQ(done, script_.actions.size());

    for (std::size_t a = 0; a < script_.areas.size(); ++a)
        EXPECT_EQ(scratch_.read(script_.areas[a].stored), expected_.stored[a].back()) << script_.areas[a].stored;
    EXPECT_FALSE(scratch_.exists(quillmark::storage::kRecoveryFolder)) << "the journals' folder outlives the close";
    std::vector<fs::path> temps;
    EXPECT_EQ(scratch_.strayEntries(temps), "");
}

TEST_F(JournalCrash, EveryKillLeavesATextTheAreaHadNoOlderThanTheLastFlush) {
    const auto began = std::chrono::steady_clock::now();
    std::vector<Seen> seen(script_.areas.size());
    scratch_.reset();
    for (std::size_t a = 0; a < seen.size(); ++a)
        seen[a] = {scratch_.read(script_.areas[a].stored),
                   scratch_.read(quillmark::storage::journalFile(script_.areas[a].stored))};
    Landings landed;
    for (long stop = 1; stop <= steps() && !HasFailure(); ++stop) {  // one kill's failures are enough to read
        const WriterRun run = scratch_.run(stop);
        ASSERT_TRUE(run.killed()) << "the writer did not stop before step " << stop << ": " << scratch_.errors();
        // Every run takes the same steps, and the kill falls where the whole run took the step.
        const std::size_t lines = lineOfStep_[std::size_t(stop)] + 1;
        ASSERT_EQ(run.lines.size(), lines) << "before step " << stop;
        for (std::size_t i = 0; i < lines; ++i)
            ASSERT_EQ(run.lines[i].text, whole_.lines[i].text) << "the runs differ before step " << stop;
        const auto done = std::size_t(std::count_if(run.lines.begin(), run.lines.end(),
                                                    [](const Line& line) { return line.step == 0; }));

        std::vector<fs::path> temps;
        ASSERT_EQ(scratch_.strayEntries(temps), "") << "after a kill before step " << lineOfStep(stop).text;
        ASSERT_LE(temps.size(), 1u) << "after a kill before step " << lineOfStep(stop).text;
        for (std::size_t a = 0; a < seen.size(); ++a) checkArea(a, stop, done, temps, seen[a], landed);
    }

    std::printf("%ld kill points: %d in a cut record, %d between flushes, %d in a checkpoint, %d after a save; "
                "%.1f s\n",
                steps(), landed.torn, landed.betweenFlushes, landed.midCheckpoint, landed.afterSave,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    if (HasFailure()) return;  // stopped at the first kill that failed
    EXPECT_GT(landed.torn, 0);
    EXPECT_GT(landed.betweenFlushes, 0);
    EXPECT_GT(landed.midCheckpoint, 0);
    EXPECT_GT(landed.afterSave, 0);
}

}  // namespace
