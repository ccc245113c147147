// SPDX-License-Identifier: GPL-3.0-or-later
// The content rules of a text area, case by case.
#include "textarea/text_rules.h"

#include <gtest/gtest.h>

#include "textarea/text_memory.h"

namespace quillmark::text {
namespace {

// Checks how a text area's content is set, cut into lines, read, appended to and changed in case.
// Table rows go to the TEST_P bodies, which call the functions on a row's input and compare the
// outcome with its expected fields; plain tests cover long texts and edge positions. Setting text
// turns a lone CR or LF into CR LF, while cutting into lines takes CR LF or CR CR LF as one break
// and leaves a lone CR or LF in its line, so the same characters can give different breaks in
// different tables.
struct RewriteCase {
    // Becomes the last part of the test's name, so it must be unique in its table and made of
    // characters GoogleTest allows there.
    const char* name;
    // GoogleTest finds this friend through the argument's type and prints the name; without it a
    // failure would show the struct's bytes.
    friend void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }
    std::u16string input;
    std::u16string expected;
};

class SetTextBreaks : public testing::TestWithParam<RewriteCase> {};

TEST_P(SetTextBreaks, GiveCrLfForEveryBreak) {
    EXPECT_EQ(forSetText(GetParam().input), GetParam().expected);
    std::u16string inPlace = GetParam().input;
    // The result tells whether the text changed: a row such as crLfStays, whose input equals its
    // expected text, wants false.
    EXPECT_EQ(rewriteForSetText(inPlace, reserveRoom), GetParam().expected != GetParam().input);
    EXPECT_EQ(inPlace, GetParam().expected);
}

// In crCrLfBecomesTwoBreaks the first CR is not followed by LF, so it becomes a break of its own
// and the CR LF after it stays, giving two. The row with U+0000 passes its length, 3, because a
// string built from the bare literal would end at the first U+0000.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetTextBreaks,
    testing::Values(RewriteCase{"empty", u"", u""},
                    RewriteCase{"noBreaks", u"abc", u"abc"},
                    RewriteCase{"crLfStays", u"a\r\nb", u"a\r\nb"},
                    RewriteCase{"loneCrAndLoneLf", u"a\rb\nc", u"a\r\nb\r\nc"},
                    RewriteCase{"crCrLfBecomesTwoBreaks", u"\r\r\n", u"\r\n\r\n"},
                    RewriteCase{"lfCrIsTwoBreaks", u"\n\r", u"\r\n\r\n"},
                    RewriteCase{"crLfLf", u"\r\n\n", u"\r\n\r\n"},
                    RewriteCase{"endsWithLoneCr", u"a\r", u"a\r\n"},
                    RewriteCase{"nulBecomesReplacement", std::u16string(u"a\0b", 3), u"a\uFFFDb"}),
    [](const auto& info) { return info.param.name; });

TEST(ForSetText, RewritesBreaksAndReplacesNul) {
    EXPECT_EQ(forSetText(std::u16string(u"a\0b\n", 4)), u"a\uFFFDb\r\n");
}

// Set text done in place finds the characters to rewrite 16 at a time, then moves the rest from
// the back: every short text of letters, breaks and U+0000, at the start of the text and across
// a block's edge, against the rewrite that makes a new string.
TEST(ForSetText, InPlaceGivesTheSameTextAndSaysWhetherItChanged) {
    // One letter that stays as it is, and the three characters that may be rewritten.
    constexpr char16_t kAlphabet[] = {u'a', CR, LF, u'\0'};
    for (std::size_t length = 0; length <= 6; ++length) {
        std::size_t combinations = 1;
        for (std::size_t i = 0; i < length; ++i) combinations *= 4;
        // k, read in base 4 with the lowest digit first, spells the piece: for length 3, k = 6
        // gives the digits 2, 1, 0, so LF, CR, 'a'.
        for (std::size_t k = 0; k < combinations; ++k) {
            std::u16string piece;
            for (std::size_t i = 0, code = k; i < length; ++i, code /= 4) piece.push_back(kAlphabet[code % 4]);
            // After 13 units the piece's fourth character falls on unit 16, so a piece of four or
            // more lies on both sides of the first block's edge.
            for (const std::size_t before : {0, 13}) {
                const std::u16string text = std::u16string(before, u'x') + piece + std::u16string(20, u'y');
                std::u16string inPlace = text;
                inPlace.shrink_to_fit();  // the growth must make its own room
                const bool changed = rewriteForSetText(inPlace, reserveRoom);
                ASSERT_EQ(inPlace, forSetText(text)) << testing::PrintToString(text);
                ASSERT_EQ(changed, forSetText(text) != text) << testing::PrintToString(text);
            }
        }
    }
    // A lone LF far inside a long text, and one at its very end.
    std::u16string longText;
    for (int i = 0; i < 2000; ++i) longText += u"abc\r\n";
    std::u16string unchanged = longText;
    EXPECT_FALSE(rewriteForSetText(unchanged, reserveRoom));
    EXPECT_EQ(unchanged, longText);
    // Index 9001 is the 'b' of an "abc" group, as 9001 % 5 is 1, so this LF has no CR before it.
    longText[9001] = LF;
    // Overwriting the final LF also leaves the CR before it alone, so three breaks have to grow:
    // this CR, the LF at 9001 and the LF pushed next.
    longText.back() = u'z';
    longText.push_back(LF);
    std::u16string rewritten = longText;
    EXPECT_TRUE(rewriteForSetText(rewritten, reserveRoom));
    EXPECT_EQ(rewritten, forSetText(longText));
}

struct LinesCase {
    const char* name;
    friend void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }
    std::u16string content;
    // Each Line is a start and a length in UTF-16 units, with the break left out of the length.
    std::vector<Line> lines;
    // Differs from lines.size() when the last line is empty: lines() lists that line, lineCount()
    // leaves it out, so "" has one Line and a count of 0.
    std::size_t count;
};

class Lines : public testing::TestWithParam<LinesCase> {};

TEST_P(Lines, AreCutAtBreaks) {
    EXPECT_EQ(lines(GetParam().content), GetParam().lines);
    EXPECT_EQ(lineCount(GetParam().content), GetParam().count);
}

// In threeCrsBeforeLf the break takes only the last two CRs and the LF, units 1 to 3, so the first
// CR is the line's text, {0, 1}, and the next line starts at 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, Lines,
    testing::Values(
        LinesCase{"empty", u"", {{0, 0}}, 0},
        LinesCase{"oneLine", u"a", {{0, 1}}, 1},
        LinesCase{"finalBreak", u"a\r\n", {{0, 1}, {3, 0}}, 1},
        LinesCase{"twoLines", u"a\r\nb", {{0, 1}, {3, 1}}, 2},
        LinesCase{"crCrLfEndsLineWithoutItsFirstCr", u"a\r\r\nb", {{0, 1}, {4, 1}}, 2},
        LinesCase{"loneCrStaysInLine", u"a\rb", {{0, 3}}, 1},
        LinesCase{"loneLfStaysInLine", u"a\nb", {{0, 3}}, 1},
        LinesCase{"dividerCrLine", u"a\r\n\r\r\n", {{0, 1}, {3, 0}, {6, 0}}, 2},
        LinesCase{"threeCrsBeforeLf", u"\r\r\r\n", {{0, 1}, {4, 0}}, 1},
        LinesCase{"onlyBreaks", u"\r\n\r\n", {{0, 0}, {2, 0}, {4, 0}}, 2},
        LinesCase{"lastLineEndsWithLoneCr", u"a\r\nb\r", {{0, 1}, {3, 2}}, 2}),
    [](const auto& info) { return info.param.name; });

TEST(ReadLines, CutsLongLinesTo4096) {
    const std::u16string longLine(5000, u'x');
    const auto read = readLines(longLine + u"\r\nshort");
    // The 904 units past the limit are dropped, not carried to a line of their own. The check
    // stops the test before read[1] is used on a shorter result.
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], std::u16string(4096, u'x'));
    EXPECT_EQ(read[1], u"short");
}

TEST(ReadLines, KeepsInnerEmptyLinesAndDropsAnEmptyLastLine) {
    EXPECT_EQ(readLines(u"a\r\n\r\nb"), (std::vector<std::u16string>{u"a", u"", u"b"}));
    EXPECT_EQ(readLines(u"a\r\n"), (std::vector<std::u16string>{u"a"}));
    EXPECT_EQ(readLines(u""), (std::vector<std::u16string>{}));
    // CR CR LF is one break here, and the CR after it, followed by 'b', stays as text.
    EXPECT_EQ(readLines(u"a\r\r\n\rb"), (std::vector<std::u16string>{u"a", u"\rb"}));
}

struct AppendCase {
    const char* name;
    friend void PrintTo(const AppendCase& c, std::ostream* os) { *os << c.name; }
    std::u16string content;
    std::u16string line;
    std::u16string expected;
};

class AppendLine : public testing::TestWithParam<AppendCase> {};

// Empty content, or content ending with a break, gets the line and then a break. Other content
// gets a break first and none after the line, so how the content ended is kept.
TEST_P(AppendLine, PutsTheBreakBeforeOrAfterAsTheContentEnds) {
    std::u16string content = GetParam().content;
    appendLine(content, GetParam().line);
    EXPECT_EQ(content, GetParam().expected);
}

// In afterLoneCr the content does not end with a break, so CR LF goes in after its CR. Cut into
// lines, the result has CR CR LF as a single break and the first line is just "a".
INSTANTIATE_TEST_SUITE_P(
    Cases, AppendLine,
    testing::Values(AppendCase{"onEmpty", u"", u"x", u"x\r\n"},
                    AppendCase{"onLineWithoutBreak", u"a", u"x", u"a\r\nx"},
                    AppendCase{"onLineWithBreak", u"a\r\n", u"x", u"a\r\nx\r\n"},
                    AppendCase{"loneCrLine", u"a\r\n", u"\r", u"a\r\n\r\r\n"},
                    AppendCase{"afterLoneCr", u"a\r", u"x", u"a\r\r\nx"},
                    AppendCase{"lineIsNotRewritten", u"", u"a\rb\nc", u"a\rb\nc\r\n"},
                    AppendCase{"emptyLineOnEmpty", u"", u"", u"\r\n"},
                    AppendCase{"emptyLineOnLine", u"a", u"", u"a\r\n"}),
    [](const auto& info) { return info.param.name; });

TEST(AppendLinesOf, AppendsEachReadLine) {
    std::u16string content = u"h\r\n";
    appendLinesOf(content, u"a\r\n\r\nb");
    EXPECT_EQ(content, u"h\r\na\r\n\r\nb\r\n");
}

TEST(AppendLinesOf, OnContentWithoutFinalBreakAnEmptyLineOnlyEndsTheLineBefore) {
    std::u16string content = u"h";
    // Step by step: "a" gives h CR LF a; the empty line adds just a break; the content now ends
    // with one, so "b" and "c" each get theirs after them.
    appendLinesOf(content, u"a\r\n\r\nb\r\nc");
    EXPECT_EQ(content, u"h\r\na\r\nb\r\nc\r\n");
}

TEST(AppendLinesOf, LongLinesAreCut) {
    std::u16string content;
    appendLinesOf(content, std::u16string(5000, u'y'));
    EXPECT_EQ(content, std::u16string(4096, u'y') + u"\r\n");
}

// The source is the very string that grows, so the lines must come from the text as it stood at
// the call: two are appended, however the content changes meanwhile.
TEST(AppendLinesOf, ItselfIsSafe) {
    std::u16string content = u"a\r\nb";
    appendLinesOf(content, content);
    EXPECT_EQ(content, u"a\r\nb\r\na\r\nb");
}

// Both ways of making room (plain memory, and large pages asked of the system) keep the text and
// grow a long text by half of itself, so that a growing history seldom moves.
TEST(MakeRoom, KeepsTheTextAndGrowsByHalf) {
    for (const MakeRoom makeRoom : {MakeRoom(reserveRoom), MakeRoom(reserveOnLargePages)}) {
        std::u16string content(1000, u'x');
        content.shrink_to_fit();
        // Read after shrinking, since shrink_to_fit is only a request and the checks below depend
        // on the capacity really left.
        const std::size_t capacity = content.capacity();
        // Asks for a single unit more, so growth by half has to come from makeRoom itself: a
        // capacity of 1000 must become at least 1500.
        makeRoom(content, capacity + 1);
        EXPECT_EQ(content, std::u16string(1000, u'x'));
        EXPECT_GE(content.capacity(), capacity + capacity / 2);
        std::u16string grown = content;
        appendLine(grown, u"y", makeRoom);
        EXPECT_EQ(grown, std::u16string(1000, u'x') + u"\r\ny");
    }
}

// "ab" CR LF | CR CR LF | "cd": line 0 = [0,4), line 1 = [4,7) (empty text), line 2 = [7,9].
const std::u16string kPositions = u"ab\r\n\r\r\ncd";

TEST(LineOfChar, BreakCharactersBelongToTheLineTheyEnd) {
    // Ten entries for nine units: the last is the index just past the text, which belongs to the
    // last line.
    const std::size_t expected[] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 2};
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(lineOfChar(kPositions, i), expected[i]) << "index " << i;
    EXPECT_EQ(lineOfChar(kPositions, 100), 2u);
    EXPECT_EQ(lineOfChar(u"", 0), 0u);
    // The empty line after a final break has a number here, although lineCount does not count it.
    EXPECT_EQ(lineOfChar(u"a\r\n", 3), 1u);
}

TEST(StartOfLine, GivesEachLinesFirstIndex) {
    EXPECT_EQ(startOfLine(kPositions, 0), 0u);
    EXPECT_EQ(startOfLine(kPositions, 1), 4u);
    EXPECT_EQ(startOfLine(kPositions, 2), 7u);
    // A line number past the last one gives the text's size.
    EXPECT_EQ(startOfLine(kPositions, 3), kPositions.size());
    EXPECT_EQ(startOfLine(u"a\r\n", 1), 3u);
}

TEST(CaseConversion, ChangesOnlyTheAsciiLetters) {
    EXPECT_EQ(toUpperAscii(u"ação Ábc"), u"AçãO ÁBC");
    EXPECT_EQ(toLowerAscii(u"ÇÃO ÁBC"), u"ÇÃo Ábc");
    // The characters just outside the ranges A to Z and a to z show that neither end is off by
    // one.
    EXPECT_EQ(toUpperAscii(u"az{`@[AZ 09"), u"AZ{`@[AZ 09");
    EXPECT_EQ(toLowerAscii(u"AZ@[az`{ 09"), u"az@[az`{ 09");
    EXPECT_EQ(toUpperAscii(u"ß ı ǆ"), u"ß ı ǆ");
}

}  // namespace
}  // namespace quillmark::text
