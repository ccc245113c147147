// Bytes <-> text for stored and opened files: byte order marks, UTF-8, UTF-16, the ANSI code page.
#pragma once

#include <string>
#include <string_view>

namespace quillmark::storage {

// Chooses the encoding by the first bytes, in this order: FF FE is UTF-16 little-endian, FE FF
// UTF-16 big-endian, EF BB BF UTF-8, anything else (an empty file too) the ANSI code page. The
// mark is skipped; an odd last byte after a UTF-16 mark is ignored. Nothing is ever dropped:
// malformed input and U+0000 come out as U+FFFD, so no text is lost after them.
std::u16string decodeText(std::string_view bytes);

// decodeText, and whether its text is all the bytes hold: false when something had to become
// U+FFFD, so that the text written back would not give the same file.
struct DecodedText {
    std::u16string text;
    bool exact = true;
};
DecodedText decodeTextChecked(std::string_view bytes);

// The stored form of a text, without loss: the ANSI code page byte for byte when it holds every
// character exactly and the bytes cannot be taken for a byte order mark; otherwise UTF-8 behind
// its mark, which decodeText reads back unchanged. An unpaired surrogate is stored as U+FFFD.
std::string encodeText(std::u16string_view text);

// Building blocks, exposed for tests and benchmarks.
std::u16string decodeUtf8(std::string_view bytes);  // U+FFFD for each maximal bad sequence
std::string encodeUtf8(std::u16string_view text);
enum class ByteOrder { LittleEndian, BigEndian };
std::u16string decodeUtf16(std::string_view bytes, ByteOrder order);  // unpaired surrogates: U+FFFD

}  // namespace quillmark::storage
