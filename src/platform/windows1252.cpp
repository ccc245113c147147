// SPDX-License-Identifier: GPL-3.0-or-later
// Windows-1252 tables.
#include "platform/windows1252.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace quillmark::platform {
namespace {

// Bytes 80..9F; every other byte is the character of the same value.
constexpr std::array<char16_t, 32> kHigh = {
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',  // 80
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',  // 88
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',  // 90
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178',  // 98
};

std::optional<char> byteOf(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == c) return static_cast<char>(0x80 + i);
    return std::nullopt;
}

}  // namespace

std::u16string decodeWindows1252(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    appendWindows1252Text(bytes, out);
    return out;
}

void appendWindows1252Text(std::string_view bytes, std::u16string& out) {
    // Through a small buffer that stays in the cache: the string is written once, never zeroed.
    constexpr std::size_t kBlock = 4096;
    char16_t block[kBlock];
    while (!bytes.empty()) {
        const std::size_t n = std::min(bytes.size(), kBlock);
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
        // Most blocks have no byte of the 80..9F range: those widen in a loop the compiler
        // turns into vector code.
        unsigned high = 0;
        for (std::size_t i = 0; i < n; ++i) high += static_cast<unsigned char>(b[i] - 0x80) < 0x20;
        if (high == 0) {
            for (std::size_t i = 0; i < n; ++i) block[i] = b[i];
        } else {
            for (std::size_t i = 0; i < n; ++i) block[i] = (b[i] >= 0x80 && b[i] < 0xA0) ? kHigh[b[i] - 0x80] : char16_t(b[i]);
        }
        out.append(block, n);
        bytes.remove_prefix(n);
    }
}

std::optional<std::string> encodeWindows1252(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    if (!appendWindows1252Bytes(text, out)) return std::nullopt;
    return out;
}

bool appendWindows1252Bytes(std::u16string_view text, std::string& out) {
    constexpr std::size_t kBlock = 4096;
    char block[kBlock];
    while (!text.empty()) {
        const std::size_t n = std::min(text.size(), kBlock);
        // Blocks where every character is its own byte (ASCII and A0..FF, most Western text)
        // narrow in a loop the compiler turns into vector code.
        std::uint16_t other = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const char16_t c = text[i];
            other += std::uint16_t((c >= 0x80 && c < 0xA0) | (c > 0xFF));
        }
        if (other == 0) {
            for (std::size_t i = 0; i < n; ++i) block[i] = static_cast<char>(text[i]);
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                const std::optional<char> b = byteOf(text[i]);
                if (!b) return false;
                block[i] = *b;
            }
        }
        out.append(block, n);
        text.remove_prefix(n);
    }
    return true;
}

}  // namespace quillmark::platform
