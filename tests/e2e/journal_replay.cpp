// SPDX-License-Identifier: GPL-3.0-or-later
// What a recovery journal gives back, for the end-to-end tests: replays the journal onto the text
// of its stored file and prints the result as the program would store it (the same encoding),
// so that a script compares it byte for byte with the file it expects after the next save.
// Exits 1 when the journal cannot be read, its header is damaged, or it gives no text; a
// missing stored file counts as an empty one.
// Usage: journal_replay <journal> <stored file>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "storage/codec.h"
#include "storage/journal.h"
#include "storage/text_file.h"

int main(int argc, char* argv[]) {
    namespace storage = quillmark::storage;
    if (argc != 3) {
        std::fprintf(stderr, "usage: journal_replay <journal> <stored file>\n");
        return 2;
    }
    try {
        const std::string bytes = storage::readFile(argv[1]);
        std::error_code ec;
        const std::u16string stored =
            std::filesystem::exists(argv[2], ec) ? storage::readTextFile(argv[2]) : std::u16string();
        const storage::journal::Replay replayed = storage::journal::replay(bytes, &stored);
        if (replayed.header != storage::journal::Replay::Header::Valid || !replayed.text) return 1;
        const std::string text = storage::encodeText(*replayed.text);
        std::fwrite(text.data(), 1, text.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
