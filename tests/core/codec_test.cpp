// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes <-> text: the byte order marks, the ANSI code page, and lossless writing.
#include "storage/codec.h"

#include <gtest/gtest.h>

#include "platform/windows1252.h"
#include "textarea/text_rules.h"

namespace quillmark::storage {
namespace {

using namespace std::string_literals;

struct DecodeCase {
    const char* name;
    friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
    std::string bytes;
    std::u16string text;
};

class DecodeText : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeText, ChoosesTheEncodingByTheFirstBytes) {
    EXPECT_EQ(decodeText(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeText,
    testing::Values(
        DecodeCase{"empty", "", u""},
        DecodeCase{"ansiByte", "\xE9", u"é"},
        DecodeCase{"ansiEuro", "\x80", u"€"},
        DecodeCase{"ansiUndefinedByte", "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},
        DecodeCase{"ansiBreaksAsTheyAre", "a\rb\n", u"a\rb\n"},
        DecodeCase{"utf8Mark", "\xEF\xBB\xBF\xC3\xA9", u"é"},
        DecodeCase{"utf8MarkOnly", "\xEF\xBB\xBF", u""},
        DecodeCase{"utf8FourBytes", "\xEF\xBB\xBF\xF0\x9F\x98\x80", u"\U0001F600"},
        DecodeCase{"utf16LittleEndian", "\xFF\xFE" "a\0\xE9\0"s, u"aé"},
        DecodeCase{"utf16BigEndian", "\xFE\xFF" "\0a\0\xE9"s, u"aé"},
        DecodeCase{"utf16OddLastByteIgnored", "\xFF\xFE" "a\0b"s, u"a"},
        DecodeCase{"utf16MarkOnly", "\xFF\xFE", u""},
        DecodeCase{"utf16Surrogates", "\xFF\xFE\x3D\xD8\x00\xDE"s, u"\U0001F600"},
        // Mended: nothing after a bad byte or a NUL is lost.
        DecodeCase{"nulInAnsi", "a\0b"s, u"a\uFFFDb"},
        DecodeCase{"nulInUtf16", "\xFE\xFF\0\0\0b"s, u"\uFFFDb"},
        DecodeCase{"utf8InvalidByte", "\xEF\xBB\xBF" "a\xFF" "b", u"a\uFFFDb"},
        DecodeCase{"utf8TruncatedAtEnd", "\xEF\xBB\xBF" "a\xE2\x82", u"a\uFFFD"},
        DecodeCase{"utf8TruncatedBeforeAscii", "\xEF\xBB\xBF\xE2\x82" "b", u"\uFFFDb"},
        DecodeCase{"utf8Overlong", "\xEF\xBB\xBF\xC0\xAF", u"\uFFFD\uFFFD"},
        DecodeCase{"utf8OverlongThreeBytes", "\xEF\xBB\xBF\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        DecodeCase{"utf8OverlongFourBytes", "\xEF\xBB\xBF\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        DecodeCase{"utf8EncodedSurrogate", "\xEF\xBB\xBF\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        DecodeCase{"utf8PastMaximum", "\xEF\xBB\xBF\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        DecodeCase{"utf16LoneSurrogate", "\xFF\xFE\x00\xD8" "a\0"s, u"\uFFFDa"}),
    [](const auto& info) { return info.param.name; });

// Only a real replacement makes a file damaged: its text written back would not be its bytes.
TEST(Codec, OnlyAReplacementMakesTheTextInexact) {
    const struct {
        const char* name;
        std::string bytes;
        bool exact;
    } cases[] = {
        {"plain ANSI", "caf\xE9", true},
        {"UTF-8 after its mark", "\xEF\xBB\xBF\xC3\xA9", true},
        {"UTF-16 with an odd last byte", "\xFF\xFE" "a\0b\0c"s, true},
        {"UTF-16 big-endian with an odd last byte", "\xFE\xFF" "\0a\0b\0"s, true},
        {"bad UTF-8 after the mark", "\xEF\xBB\xBF" "a\xFF", false},
        {"unpaired surrogate", "\xFF\xFE\x00\xD8" "a\0"s, false},
        {"NUL", "a\0b"s, false},
    };
    for (const auto& c : cases) {
        const DecodedText decoded = decodeTextChecked(c.bytes);
        EXPECT_EQ(decoded.exact, c.exact) << c.name;
        // A damaged file's bytes come with its text, to be kept before the text replaces them.
        EXPECT_EQ(decoded.original, c.exact ? "" : c.bytes) << c.name;
    }
    EXPECT_EQ(decodeText("\xFF\xFE" "a\0b\0c"s), u"ab");
}

struct EncodeCase {
    const char* name;
    friend void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }
    std::u16string text;
    std::string bytes;
};

class EncodeText : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeText, WritesAnsiWhenExactElseUtf8WithMark) {
    EXPECT_EQ(encodeText(GetParam().text), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeText,
    testing::Values(
        EncodeCase{"empty", u"", ""},
        EncodeCase{"accent", u"é", "\xE9"},
        EncodeCase{"breaksAndLoneCr", u"a\r\nb\r", "a\r\nb\r"},
        EncodeCase{"euro", u"€", "\x80"},
        EncodeCase{"undefinedByteCharacter", u"\u0081", "\x81"},
        EncodeCase{"lowYAloneIsAnsi", u"ÿ", "\xFF"},
        EncodeCase{"arrow", u"a→", "\xEF\xBB\xBF" "a\xE2\x86\x92"},
        EncodeCase{"polishLetter", u"ł", "\xEF\xBB\xBF\xC5\x82"},
        EncodeCase{"emoji", u"\U0001F600", "\xEF\xBB\xBF\xF0\x9F\x98\x80"},
        EncodeCase{"looksLikeUtf16LeMark", u"ÿþx", "\xEF\xBB\xBF\xC3\xBF\xC3\xBEx"},
        EncodeCase{"looksLikeUtf16BeMark", u"þÿ", "\xEF\xBB\xBF\xC3\xBE\xC3\xBF"},
        EncodeCase{"looksLikeUtf8Mark", u"ï»¿a", "\xEF\xBB\xBF\xC3\xAF\xC2\xBB\xC2\xBF" "a"},
        EncodeCase{"markCharacterFirst", u"\uFEFFa", "\xEF\xBB\xBF\xEF\xBB\xBF" "a"},
        EncodeCase{"loneSurrogate", u"a\xD800", "\xEF\xBB\xBF" "a\xEF\xBF\xBD"}),
    [](const auto& info) { return info.param.name; });

TEST(Codec, AnyWellFormedTextComesBackExactly) {
    const std::u16string texts[] = {
        u"",
        u"plain ASCII\r\nwith breaks\rand a lone CR",
        u"ação, café, über, ñ, €, “quotes” – dash",
        u"mixed é and → arrow",
        u"ÿþ starts like a mark",
        u"þÿ",
        u"ï»¿",
        u"\U0001F600 emoji first",
        u"\uFEFF",
        u"\u0081\u008D\u008F\u0090\u009D",
        u"łódź",
    };
    for (const std::u16string& text : texts)
        EXPECT_EQ(decodeText(encodeText(text)), text) << encodeText(text);
}

// A file is decoded as it is read, piece by piece; where the pieces are cut must not matter.
TEST(Codec, DecodesTheSameWhereverThePiecesAreCut) {
    const std::string inputs[] = {
        "ab",
        "\xEF\xBB",
        "\xEF\xBB\xBF" "a\xC3\xA9\xE2\x86\x92\xF0\x9F\x98\x80z",
        "\xEF\xBB\xBF" "a\xE2\x82" "b\xF0\x9F\x98",  // cut short inside and at the end
        "\xEF\xBB\xBF\xED\xA0\x80\xC0\xAF\xFF",
        "\xFF\xFE" "a\0\x3D\xD8\x00\xDE\x00\xD8" "b\0c"s,
        "\xFE\xFF\0a\xD8\x3D\xDE\x00\0"s,
        "\x80\x81 a\0b\r\n\xE9"s,
        "a\r\nb\r\n",
        "\r\r\n",
        "a\rb",
        "\nab\r\n",
        "ab\r",
        "\xFF\xFE\r\0\n\0\r\0"s,
        "\xEF\xBB\xBF" "ab\xC3\xA9\xF0\x9F\x98\x80" "cd\xFF" "ef\xC3\xA9"s,  // damaged after exact text
        "\xFE\xFF\0a\0b\0\0\0c\xD8\x3D"s,                         // a NUL, then a lone surrogate
        "caf\xE9 \x81\x8D\x8F\x90\x9D x\0y"s,                      // every byte the code page lacks
    };
    for (const std::string& bytes : inputs) {
        const DecodedText whole = decodeTextChecked(bytes);
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
            TextDecoder decoder;
            decoder.feed(std::string_view(bytes).substr(0, cut));
            decoder.feed(std::string_view(bytes).substr(cut));
            const DecodedText pieces = decoder.finish();
            EXPECT_EQ(pieces.text, whole.text) << testing::PrintToString(bytes) << " cut at " << cut;
            EXPECT_EQ(pieces.exact, whole.exact) << testing::PrintToString(bytes) << " cut at " << cut;
            EXPECT_EQ(pieces.onlyCrLfBreaks, whole.onlyCrLfBreaks) << testing::PrintToString(bytes) << " cut at " << cut;
            EXPECT_EQ(pieces.original, pieces.exact ? "" : bytes) << testing::PrintToString(bytes) << " cut at " << cut;
        }
        // What the decoder finds of the breaks is what a text area would otherwise look for.
        EXPECT_EQ(whole.onlyCrLfBreaks, text::forSetText(whole.text) == whole.text) << testing::PrintToString(bytes);
        TextDecoder bytewise;
        for (char b : bytes) bytewise.feed(std::string_view(&b, 1));
        const DecodedText byByte = bytewise.finish();
        EXPECT_EQ(byByte.text, whole.text) << testing::PrintToString(bytes) << " byte by byte";
        EXPECT_EQ(byByte.original, whole.exact ? "" : bytes) << testing::PrintToString(bytes) << " byte by byte";
    }
}

// A large text is encoded a piece at a time: a character the code page lacks far into it must
// still turn the whole file into UTF-8, and a surrogate pair across two pieces stays one.
TEST(Codec, EncodesALargeTextAsAWhole) {
    std::u16string late(100000, u'a');
    late += u"ł";
    EXPECT_EQ(encodeText(late), "\xEF\xBB\xBF" + std::string(100000, 'a') + "\xC5\x82");

    for (std::size_t before : {std::size_t{32767}, std::size_t{32768}, std::size_t{65535}, std::size_t{262143},
                               std::size_t{262144}}) {
        const std::u16string pair = std::u16string(before, u'b') + u"\U0001F600" + u"c";
        EXPECT_EQ(encodeText(pair), "\xEF\xBB\xBF" + std::string(before, 'b') + "\xF0\x9F\x98\x80" "c")
            << before << " characters before the pair";
    }
}

TEST(Windows1252, EveryByteHasACharacterAndComesBack) {
    for (int b = 1; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::u16string text = platform::decodeWindows1252(byte);
        ASSERT_EQ(text.size(), 1u);
        EXPECT_EQ(platform::encodeWindows1252(text), byte) << "byte " << b;
    }
}

TEST(Windows1252, MapsTheHighRangeAsWindowsDoes) {
    EXPECT_EQ(platform::decodeWindows1252("\x80\x8A\x91\x92\x96\x99\x9F"), u"€Š‘’–™Ÿ");
    EXPECT_EQ(platform::decodeWindows1252("\xA0\xE7\xFF"), u"\u00A0çÿ");
}

TEST(Windows1252, RefusesWhatItCannotHoldExactly) {
    EXPECT_EQ(platform::encodeWindows1252(u"→"), std::nullopt);
    EXPECT_EQ(platform::encodeWindows1252(u"ł"), std::nullopt);
    EXPECT_EQ(platform::encodeWindows1252(u"\u0080"), std::nullopt);  // € lives at 80, not U+0080
}

// UTF-8 without a mark, as the spelling dictionary and its words file take it.
TEST(Utf8, BothWays) {
    const std::u16string text = u"ação 😀 \u00e9";
    EXPECT_EQ(decodeUtf8(encodeUtf8(text)), text);
    bool exact = true;
    EXPECT_EQ(decodeUtf8("a\xFF" "b\xC3", &exact), u"a\uFFFDb\uFFFD");
    EXPECT_FALSE(exact);
    EXPECT_EQ(decodeUtf8("\xED\xA0\x80", &exact), u"\uFFFD\uFFFD\uFFFD");  // a surrogate is no character
    EXPECT_EQ(encodeUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
}

}  // namespace
}  // namespace quillmark::storage
