// SPDX-License-Identifier: GPL-3.0-or-later
// Kills the writer with SIGKILL before every step of a write of each file, in turn: every call
// into the system that the write path makes, and its return (see crash_writer.cpp). After each
// kill every file must hold exactly its old or its new version, and nothing else may be left
// behind but the writer's own temporary files, which the next writes pass over. The writer stops
// itself before the chosen step and is killed there, so the points and what each must leave are
// the same in every run, however loaded the machine.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "crash_files.h"
#include "storage/codec.h"
#include "storage/text_file.h"
#include "writer_process.h"

namespace {
namespace fs = std::filesystem;
using quillmark::testing::CrashFile;
using quillmark::testing::crashFiles;
using WriterRun = quillmark::testing::WriterRun<>;  // the lines are the steps

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What a file that is neither version looks like, for the failure message.
std::string describe(const std::string& bytes, const std::array<std::string, 2>& versions) {
    if (bytes.empty()) return "empty";
    if (bytes.find_first_not_of('\0') == std::string::npos) return "all NUL bytes";
    for (const std::string& v : versions)
        if (v.size() > bytes.size() && v.compare(0, bytes.size(), bytes) == 0)
            return "truncated (" + std::to_string(bytes.size()) + " of " + std::to_string(v.size()) + " bytes)";
    return "neither version (" + std::to_string(bytes.size()) + " bytes: mixed or garbled)";
}

// ".<name>.<digits>.tmp", the temporary file a write of <name> makes beside it.
bool isTempOf(const std::string& name, const std::string& target) {
    const std::string prefix = "." + target + ".";
    return name.starts_with(prefix) && name.ends_with(".tmp") &&
           std::regex_match(name.substr(prefix.size()), std::regex("[0-9]+\\.tmp"));
}

// A scratch folder holding version 0 of every file, and the writer run in it.
class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "quillmark-crash-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder");
        dir_ = pattern;
        fs::create_directories(dir_ / "data/conf");
        for (std::size_t i = 0; i < files_.size(); ++i) {
            encoded_.push_back({quillmark::storage::encodeText(files_[i].versions[0]),
                                quillmark::storage::encodeText(files_[i].versions[1])});
            put(i, 0);
        }
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
        fs::remove(errorLog(), ec);
    }

    // Writes version `version` of file i from here, where nothing stops the write.
    void put(std::size_t i, int version) const {
        quillmark::storage::writeTextFile(dir_ / files_[i].path, files_[i].versions[version]);
    }

    // The writer writing the given versions of the given files, killed before step `stop` or,
    // with 0 or a step past its last, left to finish.
    WriterRun run(long stop, const std::vector<std::pair<std::size_t, int>>& writes) const {
        std::vector<std::string> args{QUILLMARK_CRASH_WRITER, std::to_string(stop)};
        for (const auto& [file, version] : writes) {
            args.push_back(std::to_string(file));
            args.push_back(std::to_string(version));
        }
        return quillmark::testing::runWriter(std::move(args), dir_, errorLog(), stop);
    }
    std::string errors() const { return bytesOf(errorLog()); }

    // Each file is one of its versions, whole: the index of that version, or a description.
    std::string check(std::size_t i, int& version) const {
        if (!fs::is_regular_file(dir_ / files_[i].path)) return files_[i].path + ": missing";  // not the empty version
        const std::string bytes = bytesOf(dir_ / files_[i].path);
        if (bytes == encoded_[i][0]) return version = 0, "";
        if (bytes == encoded_[i][1]) return version = 1, "";
        return files_[i].path + ": " + describe(bytes, encoded_[i]);
    }

    // Nothing in the folder but the files, their folders and temporary files of the files.
    std::string strayEntries(std::set<fs::path>& temps) const {
        temps.clear();
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
            const fs::path relative = entry.path().lexically_relative(dir_);
            if (entry.is_directory()) {
                if (relative != "data" && relative != "data/conf") return "unexpected folder " + relative.string();
                continue;
            }
            bool known = false;
            for (const CrashFile& file : files_) {
                const fs::path target(file.path);
                if (relative == target) known = true;
                if (relative.parent_path() == target.parent_path() &&
                    isTempOf(relative.filename().string(), target.filename().string())) {
                    known = true;
                    temps.insert(relative);
                }
            }
            if (!known) return "unexpected file " + relative.string();
        }
        return "";
    }
    void remove(const fs::path& relative) const { fs::remove(dir_ / relative); }

    const std::vector<CrashFile>& files() const { return files_; }

private:
    std::string errorLog() const { return dir_.string() + ".err"; }

    const std::vector<CrashFile> files_ = crashFiles();
    std::vector<std::array<std::string, 2>> encoded_;
    fs::path dir_;
};

TEST(Crash, EveryKillLeavesEachFileWholeInItsOldOrNewVersion) {
    const auto began = std::chrono::steady_clock::now();
    Scratch scratch;
    const std::vector<CrashFile>& files = scratch.files();
    const std::size_t n = files.size();
    std::vector<int> held(n, 0);                                  // the version each file holds
    std::vector<std::array<int, 2>> seen(n, {0, 0});              // per file: kills in its writes that left version 0, 1
    std::vector<int> killedMidWrite(n, 0);                        // per file: kills that left its temporary file
    std::set<fs::path> tempsLeft, temps;
    int kills = 0;

    for (const int to : {1, 0}) {  // every file from version 0 to 1, then back
        for (std::size_t k = 0; k < n; ++k) {
            const std::string& path = files[k].path;
            const int from = to ^ 1;
            std::string outcomes;  // what each kill left, step by step: '0' or '1'
            for (long stop = 1;; ++stop) {
                if (held[k] != from) scratch.put(k, held[k] = from);
                const WriterRun run = scratch.run(stop, {{k, to}});
                if (run.finished() && stop > 1) {  // past the last step: the write is whole
                    int version = 0;
                    ASSERT_EQ(scratch.check(k, version), "");
                    ASSERT_EQ(version, to) << path << ": a finished write left the old version";
                    held[k] = to;
                    break;
                }
                ASSERT_TRUE(run.killed() && !run.lines.empty())
                    << "the writer of " << path << " did not stop before step " << stop << ": " << scratch.errors();
                const std::string at = " after a kill before step " + run.lines.back();
                ++kills;
                for (std::size_t i = 0; i < n; ++i) {
                    int version = 0;
                    const std::string wrong = scratch.check(i, version);
                    ASSERT_EQ(wrong, "") << at;
                    if (i == k) {
                        held[k] = version;
                        outcomes += char('0' + version);
                        ++seen[k][version];
                    } else {
                        ASSERT_EQ(version, held[i]) << files[i].path << " changed" << at;
                    }
                }
                const std::string stray = scratch.strayEntries(temps);
                ASSERT_EQ(stray, "") << at;
                ASSERT_LE(temps.size(), tempsLeft.size() + 1) << "more than one new temporary file" << at;
                for (const fs::path& temp : temps)
                    if (!tempsLeft.contains(temp)) ++killedMidWrite[k];
                tempsLeft = temps;
                // Now and then the stale ones go, to keep the folder small; the writes in between
                // pass over those still there.
                if (kills % 50 == 0) {
                    for (const fs::path& temp : tempsLeft) scratch.remove(temp);
                    tempsLeft.clear();
                }
            }
            // The file changes once: old before some step, new from there on and once the write
            // has returned.
            const char old = char('0' + from), fresh = char('0' + to);
            EXPECT_TRUE(outcomes.front() == old && outcomes.back() == fresh &&
                        outcomes.find(old, outcomes.find(fresh)) == std::string::npos)
                << path << ", version by step of its write to version " << to << ": " << outcomes;
        }
    }

    for (std::size_t f = 0; f < n; ++f) {
        std::printf("%-20s killed mid-write %3d times; found old %3d, new %3d times\n", files[f].path.c_str(),
                    killedMidWrite[f], seen[f][0], seen[f][1]);
        EXPECT_GT(killedMidWrite[f], 0) << "no kill landed inside a write of " << files[f].path;
    }
    std::printf("%d kills in %.1f s\n", kills,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());

    // The next writer passes over every stale temporary file and finishes its writes.
    std::vector<std::pair<std::size_t, int>> all;
    for (std::size_t f = 0; f < n; ++f) all.emplace_back(f, held[f] ^ 1);
    EXPECT_TRUE(scratch.run(0, all).finished()) << scratch.errors();
    for (std::size_t f = 0; f < n; ++f) {
        int version = 0;
        EXPECT_EQ(scratch.check(f, version), "");
        EXPECT_EQ(version, held[f] ^ 1) << files[f].path;
    }
}

}  // namespace
