// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes, read as a stored file: the decoder never crashes, never yields U+0000 or an unpaired
// surrogate, says "exact" exactly when the bytes are well-formed in their encoding, and its text is
// stored and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "storage/codec.h"

namespace {

using quillmark::storage::decodeText;
using quillmark::storage::decodeTextChecked;
using quillmark::storage::encodeText;

bool isHigh(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool wellFormed(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isHigh(text[i]) && i + 1 < text.size() && isLow(text[i + 1])) ++i;
        else if (isHigh(text[i]) || isLow(text[i])) return false;
    }
    return true;
}

// Well-formed UTF-8 by the book: each code point in its shortest form, no surrogate, none past
// U+10FFFF; and no U+0000, which no text holds. Appends the code units to `text`.
bool readUtf8(std::string_view bytes, std::u16string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char b = s[i];
        const int length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > bytes.size()) return false;
        char32_t cp = length == 1 ? b : b & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp == 0 || cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp < 0x10000) {
            text += char16_t(cp);
        } else {
            text += char16_t(0xD800 + ((cp - 0x10000) >> 10));
            text += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
        i += length;
    }
    return true;
}

// UTF-16 without loss: each surrogate paired, no U+0000. An odd last byte is ignored, as the
// format says, and replaces nothing.
bool readUtf16(std::string_view bytes, bool bigEndian, std::u16string& text) {
    bytes.remove_suffix(bytes.size() % 2);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        text += char16_t(bigEndian ? (a << 8 | b) : (b << 8 | a));
    }
    return wellFormed(text) && text.find(u'\0') == std::u16string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto decoded = decodeTextChecked(bytes);
    const std::u16string& text = decoded.text;
    FUZZ_CHECK(decodeText(bytes) == text);
    FUZZ_CHECK(text.find(u'\0') == std::u16string::npos);
    FUZZ_CHECK(wellFormed(text));

    // Exact when, and only when, the bytes are well-formed in the encoding their start names; then
    // the text is theirs.
    std::u16string expected;  // the text of marked bytes, read by the book
    bool wellFormedInput = true, marked = true;
    if (bytes.starts_with("\xFF\xFE")) {
        wellFormedInput = readUtf16(bytes.substr(2), false, expected);
    } else if (bytes.starts_with("\xFE\xFF")) {
        wellFormedInput = readUtf16(bytes.substr(2), true, expected);
    } else if (bytes.starts_with("\xEF\xBB\xBF")) {
        wellFormedInput = readUtf8(bytes.substr(3), expected);
    } else {
        // The ANSI code page gives every byte a character; only NUL is not text.
        marked = false;
        wellFormedInput = bytes.find('\0') == std::string_view::npos;
        FUZZ_CHECK(text.size() == bytes.size());
    }
    FUZZ_CHECK(decoded.exact == wellFormedInput);
    if (marked && wellFormedInput) FUZZ_CHECK(text == expected);

    // What was read is stored without loss.
    const std::string stored = encodeText(text);
    const auto reread = decodeTextChecked(stored);
    FUZZ_CHECK(reread.exact);
    FUZZ_CHECK(reread.text == text);
    return 0;
}
