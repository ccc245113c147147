// SPDX-License-Identifier: GPL-3.0-or-later
// Any text, stored and read back: a well-formed text comes back exactly; an unpaired surrogate
// comes back as U+FFFD (and U+0000, which no text area holds, too). A text the ANSI code page holds
// is stored one byte per character unless its bytes would read as a byte order mark.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "storage/codec.h"
#include "platform/windows1252.h"

namespace {

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Each byte is the code page's character for it, except F0, which takes the next two bytes as any
// code unit: texts of every kind, the code page's own and look-alike marks among them, turn up often.
std::u16string textOf(std::string_view bytes) {
    std::u16string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\xF0') {
            text += quillmark::platform::decodeWindows1252(bytes.substr(i, 1));
        } else if (i + 2 < bytes.size()) {
            text += char16_t(static_cast<unsigned char>(bytes[i + 1]) << 8 | static_cast<unsigned char>(bytes[i + 2]));
            i += 2;
        }
    }
    return text;
}

std::u16string expectedBack(std::u16string_view text) {
    std::u16string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (isHigh(out[i]) && i + 1 < out.size() && isLow(out[i + 1])) ++i;
        else if (isHigh(out[i]) || isLow(out[i]) || out[i] == 0) out[i] = u'\uFFFD';
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string text = textOf(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string stored = quillmark::storage::encodeText(text);
    FUZZ_CHECK(quillmark::storage::decodeText(stored) == expectedBack(text));

    const bool asUtf8 = stored.starts_with("\xEF\xBB\xBF");
    const auto ansi = quillmark::platform::encodeWindows1252(text);
    const bool looksLikeMark =
        ansi && (ansi->starts_with("\xEF\xBB\xBF") || ansi->starts_with("\xFF\xFE") || ansi->starts_with("\xFE\xFF"));
    FUZZ_CHECK(asUtf8 == (!ansi || looksLikeMark));
    if (!asUtf8) FUZZ_CHECK(stored.size() == text.size());
    return 0;
}
