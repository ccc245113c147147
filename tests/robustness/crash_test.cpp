// Kills the writer with SIGKILL at random moments, again and again, and checks after each kill
// that every file holds exactly its old or its new version and that nothing else was left behind
// but the writer's own temporary files, which the next writes pass over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "crash_files.h"
#include "storage/codec.h"
#include "storage/text_file.h"

namespace {
namespace fs = std::filesystem;
using quillmark::testing::CrashFile;
using quillmark::testing::crashFiles;
using Clock = std::chrono::steady_clock;

constexpr int kKills = 1000;
constexpr int kLoops = 2;  // kill loops side by side, each in its own folder: the writes wait on the disk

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

// A scratch folder holding version 0 of every file, and a writer started in it.
class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "quillmark-crash-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder");
        dir_ = pattern;
        fs::create_directories(dir_ / "data/conf");
        for (const CrashFile& file : files_) {
            encoded_.push_back({quillmark::storage::encodeText(file.versions[0]),
                                quillmark::storage::encodeText(file.versions[1])});
            quillmark::storage::writeTextFile(dir_ / file.path, file.versions[0]);
        }
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
        fs::remove(errorLog(), ec);
    }

    // The writer, started on the versions the files hold now and at file `first`, and the lines
    // it prints.
    struct Writer {
        pid_t pid = -1;
        std::FILE* lines = nullptr;
        // Returns at the start of the next write of file k (false: the writer is gone).
        bool awaitWriteOf(std::size_t k) const {
            char line[32];
            while (std::fgets(line, sizeof line, lines) != nullptr)
                if (std::strtoul(line, nullptr, 10) == k) return true;
            return false;
        }
        int finish() {
            if (lines != nullptr) std::fclose(lines);
            lines = nullptr;
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return status;
        }
    };
    Writer startWriter(std::size_t first, const char* rounds = nullptr) const {
        Writer writer;
        std::string held;
        for (std::size_t i = 0; i < files_.size(); ++i) {
            int version = 0;
            if (!check(i, version).empty()) return writer;
            held += char('0' + version);
        }
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return writer;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorLog().c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        std::string from = std::to_string(first);
        char* const argv[] = {const_cast<char*>(QUILLMARK_CRASH_WRITER), held.data(), from.data(),
                              const_cast<char*>(rounds), nullptr};
        if (::posix_spawn(&writer.pid, QUILLMARK_CRASH_WRITER, &actions, nullptr, argv, environ) != 0) writer.pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        writer.lines = ::fdopen(out[0], "r");
        return writer;
    }
    std::string errors() const { return bytesOf(errorLog()); }

    // Each file is one of its versions, whole: the index of that version, or a description.
    std::string check(std::size_t i, int& version) const {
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

struct Tally {
    std::vector<std::array<int, 2>> versionsSeen;  // per file: kills after which it held version 0, 1
    std::vector<int> killedMidWrite;               // per file: kills that left its temporary file
    std::string failure;
};

// How long a write of each file takes as the kills meet it: the first write of a writer just
// started, which is slower than later ones (its buffers are new memory), averaged over `rounds`.
std::vector<Clock::duration> writeTimes(const Scratch& scratch, int rounds) {
    const std::size_t n = scratch.files().size();
    std::vector<Clock::duration> total(n, Clock::duration::zero());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < n; ++k) {
            Scratch::Writer writer = scratch.startWriter(k, "1");
            if (!writer.lines || !writer.awaitWriteOf(k)) return {};
            const Clock::time_point since = Clock::now();
            char line[32];
            std::fgets(line, sizeof line, writer.lines);  // the next write begins, or the writer ends
            total[k] += Clock::now() - since;
            while (std::fgets(line, sizeof line, writer.lines) != nullptr) {
            }
            const int status = writer.finish();
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
        }
    }
    for (Clock::duration& each : total) each /= rounds;
    return total;
}

// Starts the writer at a randomly chosen file, kills it at a random moment of that file's write
// (or a little after), and checks the folder; `kills` times.
Tally killRepeatedly(const Scratch& scratch, int kills, const std::vector<Clock::duration>& writeTime,
                     unsigned seed) {
    const std::size_t n = scratch.files().size();
    Tally tally{std::vector<std::array<int, 2>>(n, {0, 0}), std::vector<int>(n, 0), ""};
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> anyFile(0, n - 1);
    std::set<fs::path> tempsLeft, temps;
    for (int kill = 0; kill < kills; ++kill) {
        const std::string at = " after kill " + std::to_string(kill);
        const std::size_t k = anyFile(random);
        Scratch::Writer writer = scratch.startWriter(k);
        if (writer.pid < 0 || writer.lines == nullptr) return tally.failure = "cannot start the writer" + at, tally;
        // A little past the write's usual length, so that some kills fall just after it.
        const auto span = std::chrono::duration_cast<std::chrono::microseconds>(writeTime[k] * 5 / 4);
        const std::chrono::microseconds delay(std::uniform_int_distribution<long>(0, span.count())(random));
        if (writer.awaitWriteOf(k)) std::this_thread::sleep_for(delay);
        ::kill(writer.pid, SIGKILL);
        const int status = writer.finish();
        if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
            return tally.failure = "the writer ended on its own" + at + ": " + scratch.errors(), tally;

        for (std::size_t i = 0; i < n; ++i) {
            int version = 0;
            if (std::string wrong = scratch.check(i, version); !wrong.empty())
                return tally.failure = wrong + at, tally;
            ++tally.versionsSeen[i][version];
        }
        if (std::string stray = scratch.strayEntries(temps); !stray.empty()) return tally.failure = stray + at, tally;
        if (temps.size() > tempsLeft.size() + 1)
            return tally.failure = "more than one new temporary file" + at, tally;
        for (const fs::path& temp : temps) {
            if (tempsLeft.contains(temp)) continue;
            for (std::size_t i = 0; i < n; ++i)
                if (isTempOf(temp.filename().string(), fs::path(scratch.files()[i].path).filename().string()))
                    ++tally.killedMidWrite[i];
        }
        tempsLeft = temps;
        // Now and then the stale ones go, to keep the folder small; the writers in between pass
        // over those still there.
        if (kill % 100 == 99) {
            for (const fs::path& temp : tempsLeft) scratch.remove(temp);
            tempsLeft.clear();
        }
    }
    return tally;
}

TEST(Crash, EveryKillLeavesEachFileWholeInItsOldOrNewVersion) {
    std::vector<std::unique_ptr<Scratch>> scratches;
    for (int i = 0; i < kLoops; ++i) scratches.push_back(std::make_unique<Scratch>());
    const std::vector<Clock::duration> writeTime = writeTimes(*scratches[0], 5);
    ASSERT_FALSE(writeTime.empty()) << scratches[0]->errors();

    const unsigned seed = std::random_device{}();
    std::vector<Tally> tallies(kLoops);
    std::vector<std::thread> loops;
    const auto killing = Clock::now();
    for (int i = 0; i < kLoops; ++i)
        loops.emplace_back([&, i] { tallies[i] = killRepeatedly(*scratches[i], kKills / kLoops, writeTime, seed + i); });
    for (std::thread& loop : loops) loop.join();
    const auto elapsed = Clock::now() - killing;

    const std::vector<CrashFile>& files = scratches[0]->files();
    int midWrite = 0;
    for (std::size_t f = 0; f < files.size(); ++f) {
        int killed = 0;
        std::array<int, 2> seen{0, 0};
        for (const Tally& tally : tallies) {
            if (tally.killedMidWrite.empty()) continue;
            killed += tally.killedMidWrite[f];
            seen[0] += tally.versionsSeen[f][0];
            seen[1] += tally.versionsSeen[f][1];
        }
        std::printf("%-20s write %5.1f ms, killed mid-write %3d times; found old %3d, new %3d times\n",
                    files[f].path.c_str(), std::chrono::duration<double, std::milli>(writeTime[f]).count(), killed,
                    seen[0], seen[1]);
        EXPECT_TRUE(seen[0] > 0 && seen[1] > 0) << files[f].path << " was never rewritten";
        EXPECT_GT(killed, 0) << "no kill landed inside a write of " << files[f].path;
        midWrite += killed;
    }
    std::printf("%d kills in %.1f s (seed %u)\n", kKills, std::chrono::duration<double>(elapsed).count(), seed);
    for (const Tally& tally : tallies) EXPECT_EQ(tally.failure, "");
    EXPECT_GE(midWrite, kKills / 10) << "too few kills landed inside a write to prove anything";

    // The next writer passes over every stale temporary file and finishes its writes.
    for (const auto& scratch : scratches) {
        const int finished = scratch->startWriter(0, "2").finish();
        EXPECT_TRUE(WIFEXITED(finished) && WEXITSTATUS(finished) == 0) << scratch->errors();
        for (std::size_t f = 0; f < files.size(); ++f) {
            int version = 0;
            EXPECT_EQ(scratch->check(f, version), "");
        }
    }
}

}  // namespace
