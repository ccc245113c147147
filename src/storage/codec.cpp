// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes <-> text.
#include "storage/codec.h"

#include <algorithm>
#include <cstdint>

#include "text/characters.h"

namespace quillmark::storage {
namespace {

using text::isHighSurrogate;
using text::isLowSurrogate;
using text::kReplacement;
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

// Characters encoded at a time when writing; small enough to stay in the cache.
constexpr std::size_t kEncodePiece = 256 * 1024;

bool startsWithMark(std::string_view bytes) {
    return bytes.starts_with(kUtf16LeMark) || bytes.starts_with(kUtf16BeMark) ||
           bytes.starts_with(kUtf8Mark);
}

void appendCodePoint(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        out.push_back(text::highSurrogateOf(cp));
        out.push_back(text::lowSurrogateOf(cp));
    }
}

// Decodes onto the end of `out` and returns the bytes used: all unless a character that may
// still be whole is cut off at the end and more is to come.
std::size_t appendUtf8(std::string_view bytes, bool last, std::u16string& out, bool& replaced) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        // Length and the allowed range of the second byte (which rules out overlong forms,
        // surrogates and code points past U+10FFFF), per the Unicode table of well-formed UTF-8.
        int need = 0;
        unsigned char lower = 0x80, upper = 0xBF;
        char32_t cp = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1, cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2, cp = b & 0x0F;
            if (b == 0xE0) lower = 0xA0;
            if (b == 0xED) upper = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3, cp = b & 0x07;
            if (b == 0xF0) lower = 0x90;
            if (b == 0xF4) upper = 0x8F;
        } else {
            out.push_back(kReplacement);
            replaced = true;
            ++i;
            continue;
        }
        // What a sequence decodes to depends on its own bytes alone: one cut short waits for them.
        if (!last && i + std::size_t(need) >= n) return i;
        std::size_t j = i + 1;
        for (; need > 0; --need, ++j) {
            if (j >= n || s[j] < lower || s[j] > upper) break;
            cp = (cp << 6) | (s[j] & 0x3F);
            lower = 0x80, upper = 0xBF;
        }
        if (need == 0) {
            appendCodePoint(out, cp);
        } else {
            out.push_back(kReplacement);  // the maximal part of a sequence that went wrong
            replaced = true;
        }
        i = j;
    }
    return n;
}

enum class ByteOrder { LittleEndian, BigEndian };

// The code units of whole pairs of bytes onto the end of `out`; surrogates are checked later.
std::size_t appendUtf16(std::string_view bytes, ByteOrder order, std::u16string& out) {
    const std::size_t n = bytes.size() / 2;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const int hi = order == ByteOrder::BigEndian ? 0 : 1;
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<char16_t>((s[2 * i + hi] << 8) | s[2 * i + 1 - hi]));
    return 2 * n;
}

// Where the first unpaired surrogate at or after `from` is (`from` not inside a pair); npos if
// there is none.
std::size_t firstUnpairedSurrogate(std::u16string_view text, std::size_t from) {
    const std::size_t n = text.size();
    for (std::size_t i = from; i < n; ++i) {
        if (isHighSurrogate(text[i]) && i + 1 < n && isLowSurrogate(text[i + 1]))
            ++i;
        else if (isHighSurrogate(text[i]) || isLowSurrogate(text[i]))
            return i;
    }
    return std::u16string_view::npos;
}

// Replaces every unpaired surrogate from `first`, the first one, on.
void replaceUnpairedSurrogates(std::u16string& text, std::size_t first) {
    for (std::size_t i = first; i != std::u16string_view::npos; i = firstUnpairedSurrogate(text, i + 1))
        text[i] = kReplacement;
}

// The end of the next piece of `text` to encode from `at`; a surrogate pair stays in one piece.
std::size_t pieceEnd(std::u16string_view text, std::size_t at) {
    std::size_t end = std::min(text.size(), at + kEncodePiece);
    if (end < text.size() && isHighSurrogate(text[end - 1])) --end;
    return end;
}

class StringSink final : public platform::ByteSink {
public:
    std::string bytes;
    void write(std::string_view piece) override { bytes.append(piece); }
    void restart() override { bytes.clear(); }
};

// UTF-8 of a text; an unpaired surrogate becomes U+FFFD.

}  // namespace

std::string encodeUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        if (isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            cp = text::fromSurrogates(text[i], text[i + 1]);
            ++i;
        } else if (isHighSurrogate(text[i]) || isLowSurrogate(text[i])) {
            cp = kReplacement;
        }
        if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        }
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return out;
}

std::u16string decodeUtf8(std::string_view bytes, bool* exact) {
    std::u16string out;
    out.reserve(bytes.size());
    bool replaced = false;
    appendUtf8(bytes, true, out, replaced);
    if (exact) *exact = !replaced;
    return out;
}

void TextDecoder::reserve(std::size_t characters) {
    if (characters <= text_.capacity()) return;
    text_.reserve(characters);
    platform::preferLargePages(text_.data(), text_.capacity() * sizeof(char16_t));
}

void TextDecoder::feed(std::string_view bytes) {
    if (originalState_ == Original::Kept) original_.append(bytes);
    if (originalState_ != Original::NotNeeded) return decode(bytes, false);
    const std::size_t exactText = text_.size();
    const bool markRead = kind_ != Kind::Unknown;
    const std::string held = held_;  // a few bytes at most: a cut character, or a start too short
    decode(bytes, false);
    if (replaced_) keepOriginal(exactText, markRead, held, bytes);
}

void TextDecoder::keepOriginal(std::size_t exactText, bool markRead, std::string_view held, std::string_view piece) {
    const std::u16string_view exact(text_.data(), exactText);
    std::string bytes;
    switch (kind_) {
        case Kind::Utf8:
            if (markRead) bytes = kUtf8Mark;
            bytes += encodeUtf8(exact);
            break;
        case Kind::Utf16LittleEndian:
        case Kind::Utf16BigEndian: {
            const bool little = kind_ == Kind::Utf16LittleEndian;
            if (markRead) bytes = little ? kUtf16LeMark : kUtf16BeMark;
            bytes.reserve(bytes.size() + exact.size() * 2 + held.size() + piece.size());
            for (const char16_t unit : exact) {
                const char low = char(unit & 0xFF), high = char(unit >> 8);
                bytes += little ? low : high;
                bytes += little ? high : low;
            }
            break;
        }
        case Kind::Ansi:
        case Kind::Unknown:
            if (!platform::appendAnsiExact(exact, bytes)) {
                originalState_ = Original::Lost;
                return;
            }
            break;
    }
    bytes += held;
    bytes += piece;
    original_ = std::move(bytes);
    originalState_ = Original::Kept;
}

void TextDecoder::decode(std::string_view bytes, bool last) {
    if (!held_.empty()) {
        held_.append(bytes);
        bytes = held_;
    }
    if (kind_ == Kind::Unknown) {
        // Every mark is known by its first three bytes.
        if (bytes.size() < kUtf8Mark.size() && !last) {
            if (held_.empty()) held_.assign(bytes);
            return;
        }
        if (bytes.starts_with(kUtf16LeMark)) {
            kind_ = Kind::Utf16LittleEndian, bytes.remove_prefix(kUtf16LeMark.size());
        } else if (bytes.starts_with(kUtf16BeMark)) {
            kind_ = Kind::Utf16BigEndian, bytes.remove_prefix(kUtf16BeMark.size());
        } else if (bytes.starts_with(kUtf8Mark)) {
            kind_ = Kind::Utf8, bytes.remove_prefix(kUtf8Mark.size());
        } else {
            kind_ = Kind::Ansi;
        }
    }
    const std::size_t from = text_.size();
    const std::size_t used = decodeKnown(bytes, last);
    scan(from);
    held_ = std::string(bytes.substr(used));  // bytes may be a view of held_
}

void TextDecoder::scan(std::size_t from) {
    const char16_t* p = text_.data();
    const std::size_t n = text_.size();
    if (from >= n) return;
    std::size_t nuls = 0, crs = 0, lfs = 0, crLfs = 0;
    if (from > 0 && p[from - 1] == u'\r' && p[from] == u'\n') ++crLfs;  // a break across two pieces
    // Sums of 16 bits, not branches: the compiler turns the loop into vector code of the width of
    // the characters. A block is short enough for such a sum never to overflow.
    constexpr std::size_t kBlock = 32768;
    for (std::size_t at = from; at + 1 < n; at += kBlock) {
        const std::size_t end = std::min(at + kBlock, n - 1);
        std::uint16_t blockNuls = 0, blockCrs = 0, blockLfs = 0, blockCrLfs = 0;
        for (std::size_t i = at; i < end; ++i) {
            const char16_t c = p[i], next = p[i + 1];
            blockNuls += std::uint16_t(c == u'\0');
            blockCrs += std::uint16_t(c == u'\r');
            blockLfs += std::uint16_t(c == u'\n');
            blockCrLfs += std::uint16_t((c == u'\r') & (next == u'\n'));
        }
        nuls += blockNuls, crs += blockCrs, lfs += blockLfs, crLfs += blockCrLfs;
    }
    nuls += p[n - 1] == u'\0';
    crs += p[n - 1] == u'\r';
    lfs += p[n - 1] == u'\n';
    crs_ += crs, lfs_ += lfs, crLfs_ += crLfs;
    // U+0000 would end the text for many a program; it becomes visible instead.
    if (nuls != 0) {
        std::replace(text_.begin() + std::ptrdiff_t(from), text_.end(), u'\0', kReplacement);
        replaced_ = true;
    }
}

std::size_t TextDecoder::decodeKnown(std::string_view bytes, bool last) {
    switch (kind_) {
        case Kind::Utf8:
            return appendUtf8(bytes, last, text_, replaced_);
        case Kind::Utf16LittleEndian:
        case Kind::Utf16BigEndian: {
            const ByteOrder order = kind_ == Kind::Utf16BigEndian ? ByteOrder::BigEndian : ByteOrder::LittleEndian;
            const std::size_t used = appendUtf16(bytes, order, text_);
            if (!last) return used;
            return bytes.size();  // an odd last byte is ignored, as the format says: nothing is replaced
        }
        case Kind::Ansi:
        case Kind::Unknown:
            break;
    }
    return platform::appendAnsi(bytes, last, text_);
}

std::uint64_t TextDecoder::fewestCharacters(std::uint64_t bytes) const {
    switch (kind_) {
        case Kind::Utf8:
            // A character takes at most 3 bytes for each of its UTF-16 units (4 for a pair), and
            // a replacement stands for at most 3.
            return bytes < kUtf8Mark.size() ? 0 : (bytes - kUtf8Mark.size()) / 3;
        case Kind::Utf16LittleEndian:
        case Kind::Utf16BigEndian:
            return bytes < kUtf16LeMark.size() ? 0 : (bytes - kUtf16LeMark.size()) / 2;  // an odd byte is ignored
        case Kind::Ansi:
            return platform::ansiOneCharacterPerByte() ? bytes : 0;
        case Kind::Unknown:
            break;
    }
    return 0;
}

DecodedText TextDecoder::finish() {
    const std::size_t exactText = text_.size();
    const bool markRead = kind_ != Kind::Unknown;
    const std::string held = held_;
    decode({}, true);
    if (kind_ == Kind::Utf16LittleEndian || kind_ == Kind::Utf16BigEndian) {
        if (const std::size_t first = firstUnpairedSurrogate(text_, 0); first != std::u16string_view::npos) {
            // The units as read, before their unpaired surrogates are replaced.
            if (originalState_ == Original::NotNeeded) keepOriginal(exactText, markRead, held, {});
            replaceUnpairedSurrogates(text_, first);
            replaced_ = true;
        }
    }
    if (originalState_ == Original::NotNeeded && replaced_) keepOriginal(exactText, markRead, held, {});
    DecodedText decoded{std::move(text_), !replaced_, crs_ == crLfs_ && lfs_ == crLfs_,
                        originalState_ == Original::Kept ? std::move(original_) : std::string()};
    *this = TextDecoder();
    return decoded;
}

std::u16string decodeText(std::string_view bytes) { return decodeTextChecked(bytes).text; }

DecodedText decodeTextChecked(std::string_view bytes) {
    TextDecoder decoder;
    decoder.reserve(bytes.size());
    decoder.feed(bytes);
    return decoder.finish();
}

void encodeText(std::u16string_view text, platform::ByteSink& out) {
    std::string piece;  // one buffer for every piece: no allocation per piece
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = pieceEnd(text, at);
        piece.clear();
        if (!platform::appendAnsiExact(text.substr(at, end - at), piece) || (at == 0 && startsWithMark(piece))) {
            out.restart();
            out.write(kUtf8Mark);
            for (std::size_t from = 0; from < text.size();) {
                const std::size_t to = pieceEnd(text, from);
                out.write(encodeUtf8(text.substr(from, to - from)));
                from = to;
            }
            return;
        }
        out.write(piece);
        at = end;
    }
}

std::string encodeText(std::u16string_view text) {
    StringSink sink;
    encodeText(text, sink);
    return std::move(sink.bytes);
}

}  // namespace quillmark::storage
