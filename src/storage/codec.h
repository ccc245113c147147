// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes <-> text for stored and opened files: byte order marks, UTF-8, UTF-16, the ANSI code page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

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
    // Whether every CR in the text is followed by an LF and every LF follows a CR: a text area
    // takes such a text as it is, without looking for breaks to rewrite.
    bool onlyCrLfBreaks = true;
    // When not exact, the very bytes the text was decoded from, so that they can be kept before
    // the text takes their place. Empty when exact, and when the system's code page cannot give
    // back the bytes of a text it decoded.
    std::string original;
};
DecodedText decodeTextChecked(std::string_view bytes);

// decodeTextChecked for bytes that come in pieces (a file read bit by bit): the text is the same
// wherever the pieces are cut, and the bytes are never all in memory at once.
class TextDecoder {
public:
    // Room for a text of this many characters, taken at once and backed by large pages where
    // the system has them.
    void reserve(std::size_t characters);
    void feed(std::string_view bytes);
    DecodedText finish();
    // The fewest characters a file of `bytes` bytes can decode to, once its first bytes told the
    // encoding (0 before, and for a code page whose characters take a varying number of bytes):
    // what lets a file be refused by its size alone.
    std::uint64_t fewestCharacters(std::uint64_t bytes) const;

private:
    enum class Kind { Unknown, Ansi, Utf8, Utf16LittleEndian, Utf16BigEndian };
    void decode(std::string_view bytes, bool last);
    // Starts keeping the bytes once something had to be replaced: those of the exact text before
    // are made again from it, and every later piece is kept as it comes.
    void keepOriginal(std::size_t exactText, bool markRead, std::string_view held, std::string_view piece);
    std::size_t decodeKnown(std::string_view bytes, bool last);

    std::u16string text_;
    Kind kind_ = Kind::Unknown;
    // Replaces U+0000 in text_ from `from` on and counts its breaks, while that part is in the cache.
    void scan(std::size_t from);

    std::string held_;  // bytes not decoded yet: a start too short to tell the encoding, or a cut character
    bool replaced_ = false;
    std::size_t crs_ = 0, lfs_ = 0, crLfs_ = 0;
    enum class Original { NotNeeded, Kept, Lost } originalState_ = Original::NotNeeded;
    std::string original_;
};

// The stored form of a text, without loss: the ANSI code page byte for byte when it holds every
// character exactly and the bytes cannot be taken for a byte order mark; otherwise UTF-8 behind
// its mark, which decodeText reads back unchanged. An unpaired surrogate is stored as U+FFFD.
std::string encodeText(std::u16string_view text);

// UTF-8 without a byte order mark, both ways: an unpaired surrogate is written as U+FFFD, and
// what is not UTF-8 is read as U+FFFD (then `exact`, when given, is false).
std::string encodeUtf8(std::u16string_view text);
std::u16string decodeUtf8(std::string_view bytes, bool* exact = nullptr);
// The same handed to `out` piece by piece, so that a large text is never held twice: the ANSI
// form is tried first and, at the first character it lacks, `out` restarts with UTF-8.
void encodeText(std::u16string_view text, platform::ByteSink& out);

}  // namespace quillmark::storage
