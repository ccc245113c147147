// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a working folder for the whole-program benchmarks: a pad and a history of N MB (the
// history in entries, as the program writes it), eight notes of 100 KB, the settings files, and
// two more N MB files for the pad to open. The history holds two words that are nowhere else, for
// the find bar: "Otorrinolaringologista" in its first line of text, "Paralelepípedo" in its last.
//
//     make_bench_data FOLDER N [L]    with L: note 1 is one line of L million characters
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "bench_text.h"

namespace fs = std::filesystem;
using quillmark::bench::kMB;
using quillmark::bench::makeHistory;
using quillmark::bench::makeLine;
using quillmark::bench::makeText;
using quillmark::bench::toLatin1;

namespace {

constexpr std::size_t kNoteSize = 100 * 1024;

bool put(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) std::fprintf(stderr, "make_bench_data: cannot write %s\n", path.c_str());
    return bool(out);
}

std::string text(std::size_t size, std::uint32_t seed) {
    return size == 0 ? std::string() : toLatin1(makeText(size, seed));
}

// A search for either rare word crosses the whole history: F3 from its start, Shift+F3 from its end.
std::string history(std::size_t size, std::uint32_t seed) {
    if (size == 0) return {};
    std::u16string made = makeHistory(size, seed);
    made.insert(made.rfind(u"\r\n", made.size() - 3) + 2, u"Paralelepípedo ");
    const std::size_t stamp = made.find(u"\r\r\n") + 3;  // the first separator, then its stamp
    made.insert(made.find(u"\r\n", stamp) + 2, u"Otorrinolaringologista ");
    return toLatin1(made);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: make_bench_data FOLDER MEGABYTES [MILLIONS_IN_ONE_LINE]\n");
        return 2;
    }
    const fs::path folder = argv[1];
    const int mb = std::atoi(argv[2]);
    const std::size_t size = std::size_t(mb) * kMB;
    std::error_code ec;
    fs::create_directories(folder / "data" / "conf", ec);
    if (ec) {
        std::fprintf(stderr, "make_bench_data: %s\n", ec.message().c_str());
        return 1;
    }
    bool ok = put(folder / "bkp_conversor.txt", text(size, 1000u + std::uint32_t(mb)));
    ok = put(folder / "data" / "hist.nfl", history(size, 2000u + std::uint32_t(mb))) && ok;
    const double longLine = argc == 4 ? std::atof(argv[3]) : 0;
    for (int n = 1; n <= 8; ++n) {
        const std::string note = n == 1 && longLine > 0 ? toLatin1(makeLine(std::size_t(longLine * 1e6), 11u))
                                                        : text(kNoteSize, 10u + std::uint32_t(n));
        ok = put(folder / "data" / (std::to_string(n) + ".nfl"), note) && ok;
    }
    ok = put(folder / "data" / "conf" / "split.dat", std::string(40, '-')) && ok;
    ok = put(folder / "data" / "conf" / "path.dat", "texto.txt") && ok;
    ok = put(folder / "data" / "conf" / "restore.dat", "n") && ok;
    ok = put(folder / "open-a.txt", text(size, 3000u + std::uint32_t(mb))) && ok;
    ok = put(folder / "open-b.txt", text(size, 4000u + std::uint32_t(mb))) && ok;
    return ok ? 0 : 1;
}
