// SPDX-License-Identifier: GPL-3.0-or-later
// One run of a crash test's writer (see syscall_steps.h), shared by crash_test and
// journal_crash_test: the writer stops itself before the step the test chose, and is killed
// (SIGKILL) there, so the points and what each must leave are the same in every run, however
// loaded the machine.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace quillmark::testing {

// How a run ended and the lines the writer printed, the last one, when it was killed, being the
// step it was stopped before.
template <class Line = std::string>
struct WriterRun {
    int status = 0;  // as waitpid() gives it; -1: the writer did not start
    std::vector<Line> lines;
    bool killed() const { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }
    bool finished() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

// The writer `args` (its path first) run in `folder`, its errors appended to `errorLog`, killed
// before step `stop` or, with 0 or a step past its last, left to finish. A step's line starts
// with its number; each line is kept as `parse` makes it.
template <class Parse = std::identity>
auto runWriter(std::vector<std::string> args, const std::filesystem::path& folder, const std::string& errorLog,
               long stop, Parse parse = {}) {
    WriterRun<std::remove_cvref_t<std::invoke_result_t<Parse&, std::string>>> run;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return run.status = -1, run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::FILE* lines = ::fdopen(out[0], "r");
    if (spawned != 0 || lines == nullptr) {
        if (lines != nullptr) std::fclose(lines);
        return run.status = -1, run;
    }
    // Read up to the step it stops before (the pipe never fills), then kill it where it waits.
    char line[1400];
    while (std::fgets(line, sizeof line, lines) != nullptr) {
        run.lines.push_back(parse(std::string(line, std::strcspn(line, "\n"))));
        if (stop != 0 && std::strtol(line, nullptr, 10) == stop) break;
    }
    while (::waitpid(pid, &run.status, WUNTRACED) < 0 && errno == EINTR) {
    }
    if (WIFSTOPPED(run.status)) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
        }
    }
    std::fclose(lines);
    return run;
}

}  // namespace quillmark::testing
