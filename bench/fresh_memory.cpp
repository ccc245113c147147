// SPDX-License-Identifier: GPL-3.0-or-later
// What the system charges for fresh memory: two threads each reserve and fill the UTF-16 size of
// one N MB text, on large pages where the system has them, as the start's two reading threads
// do with the pad and the history. No text is decoded: this is the floor under those reads.
//     fresh_memory MEGABYTES
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/platform.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fresh_memory MEGABYTES\n");
        return 2;
    }
    const std::size_t characters = std::size_t(std::atof(argv[1]) * 1e6);
    const auto began = std::chrono::steady_clock::now();
    auto fill = [characters] {
        std::u16string text;
        text.reserve(characters + characters / 8);
        quillmark::platform::preferLargePages(text.data(), text.capacity() * sizeof(char16_t));
        text.append(characters, u'a');
        return text.back() == u'a';
    };
    bool filled = true;
    std::thread other([&] { filled = fill() && filled; });
    const bool mine = fill();
    other.join();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    std::printf("RESULT fill_ms %.3f\n", ms);
    return filled && mine ? 0 : 1;
}
