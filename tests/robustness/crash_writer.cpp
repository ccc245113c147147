// Writes the crash test's files through the program's own write path, alternating between the two
// versions of each, until it is killed or has written the given number of rounds.
//   crash_writer <held> [first] [rounds]
// Run in the folder that holds the files; <held> names the version each file holds now ("0110"),
// so that every write changes its file, and the writes begin with file <first>. Before each write it prints the file's index on a line of
// its own, so that the kills can be spread over the writes of every file.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "crash_files.h"
#include "storage/text_file.h"

using namespace quillmark;

int main(int argc, char** argv) {
    const std::vector<testing::CrashFile> files = testing::crashFiles();
    const std::string held = argc > 1 ? argv[1] : "";
    const std::size_t first = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 0;
    const long rounds = argc > 3 ? std::atol(argv[3]) : -1;  // -1: until killed
    if (held.size() != files.size()) {
        std::fprintf(stderr, "crash_writer: say which version each of the %zu files holds\n", files.size());
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);  // the test may stop reading the lines
    std::vector<int> next(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) next[i] = held[i] == '0' ? 1 : 0;

    try {
        for (long round = 0; rounds < 0 || round < rounds; ++round) {
            for (std::size_t step = 0; step < files.size(); ++step) {
                const std::size_t i = (first + step) % files.size();
                std::printf("%zu\n", i);
                std::fflush(stdout);
                storage::writeTextFile(files[i].path, files[i].versions[next[i]]);
                next[i] ^= 1;
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "crash_writer: %s\n", error.what());
        return 1;
    }
    return 0;
}
