// Bytes <-> text.
#include "storage/codec.h"

#include "platform/platform.h"

namespace quillmark::storage {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

bool startsWithMark(std::string_view bytes) {
    return bytes.starts_with(kUtf16LeMark) || bytes.starts_with(kUtf16BeMark) ||
           bytes.starts_with(kUtf8Mark);
}

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void appendCodePoint(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

std::u16string decodeUtf8(std::string_view bytes, bool& replaced) {
    std::u16string out;
    out.reserve(bytes.size());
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
    return out;
}

std::u16string decodeUtf16(std::string_view bytes, ByteOrder order, bool& replaced) {
    const std::size_t n = bytes.size() / 2;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const int hi = order == ByteOrder::BigEndian ? 0 : 1;
    std::u16string out(n, u'\0');
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<char16_t>((s[2 * i + hi] << 8) | s[2 * i + 1 - hi]);
    for (std::size_t i = 0; i < n; ++i) {
        if (isHigh(out[i]) && i + 1 < n && isLow(out[i + 1])) {
            ++i;
        } else if (isHigh(out[i]) || isLow(out[i])) {
            out[i] = kReplacement;
            replaced = true;
        }
    }
    if (bytes.size() % 2 != 0) replaced = true;  // the odd last byte is dropped
    return out;
}

}  // namespace

std::u16string decodeUtf8(std::string_view bytes) {
    bool replaced = false;
    return decodeUtf8(bytes, replaced);
}

std::string encodeUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        if (isHigh(text[i]) && i + 1 < text.size() && isLow(text[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (isHigh(text[i]) || isLow(text[i])) {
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

std::u16string decodeUtf16(std::string_view bytes, ByteOrder order) {
    bool replaced = false;
    return decodeUtf16(bytes, order, replaced);
}

std::u16string decodeText(std::string_view bytes) { return decodeTextChecked(bytes).text; }

DecodedText decodeTextChecked(std::string_view bytes) {
    DecodedText decoded;
    bool replaced = false;
    if (bytes.starts_with(kUtf16LeMark)) {
        decoded.text = decodeUtf16(bytes.substr(2), ByteOrder::LittleEndian, replaced);
    } else if (bytes.starts_with(kUtf16BeMark)) {
        decoded.text = decodeUtf16(bytes.substr(2), ByteOrder::BigEndian, replaced);
    } else if (bytes.starts_with(kUtf8Mark)) {
        decoded.text = decodeUtf8(bytes.substr(3), replaced);
    } else {
        decoded.text = platform::decodeAnsi(bytes);
    }
    for (char16_t& c : decoded.text) {
        if (c == u'\0') {
            c = kReplacement;
            replaced = true;
        }
    }
    decoded.exact = !replaced;
    return decoded;
}

std::string encodeText(std::u16string_view text) {
    if (std::optional<std::string> ansi = platform::encodeAnsiExact(text);
        ansi && !startsWithMark(*ansi))
        return std::move(*ansi);
    std::string out(kUtf8Mark);
    out += encodeUtf8(text);
    return out;
}

}  // namespace quillmark::storage
