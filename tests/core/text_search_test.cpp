// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a text in a text model: folding of case and accents, line breaks, exact matching,
// canonical equivalence, default-ignorables, whole words, the matches of a scan, cut into slices
// or not, next and previous, a text whose gap cuts a match, a needle whose plain search would be
// quadratic; then random texts against a plain matcher of the same rules.
#include "textarea/text_search.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>
#include <algorithm>

#include "textarea/text_model.h"

namespace quillmark::text {

// Found by GoogleTest through the type's namespace; file-local all the same.
static void PrintTo(const Match& m, std::ostream* os) { *os << "[" << m.start << ", " << m.end << ")"; }

namespace {

using Text = std::u16string;
using Matches = std::vector<Match>;

constexpr Matching Loose = Matching::Loose;
constexpr Matching Exact = Matching::Exact;
constexpr Words Any = Words::Any;
constexpr Words Whole = Words::Whole;

Matches scanAll(const TextSearch& search, const TextModel& model) {
    Matches found;
    search.scan(model, 0, model.size(), [&](const Match& m) { found.push_back(m); });
    return found;
}

// --- What a scan of the whole text finds ---------------------------------------------------

struct FindCase {
    const char* name;
    friend void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }
    Text text;
    Text needle;
    Matching matching;
    Matches expected;
    Words words = Any;
};

class Find : public testing::TestWithParam<FindCase> {
protected:
    void SetUp() override { model.setText(GetParam().text); }
    TextModel model;
};

TEST_P(Find, ScanFindsTheExpectedRanges) {
    const TextSearch search(GetParam().needle, GetParam().matching, GetParam().words);
    EXPECT_EQ(scanAll(search, model), GetParam().expected);
}

TEST_P(Find, NextFromTheEndOfEachMatchFindsTheSameRanges) {
    const TextSearch search(GetParam().needle, GetParam().matching, GetParam().words);
    Matches found;
    for (auto m = search.next(model, 0); m; m = search.next(model, m->end)) found.push_back(*m);
    EXPECT_EQ(found, GetParam().expected);
}

// A count cut into two or three slices at any places, each slice resuming where the one before
// said, finds each match once.
TEST_P(Find, ScanCutIntoSlicesAnywhereFindsTheSameRanges) {
    const TextSearch search(GetParam().needle, GetParam().matching, GetParam().words);
    const std::size_t size = model.size();
    for (std::size_t first = 0; first <= size; ++first)
        for (std::size_t second = first; second <= size; ++second) {
            Matches found;
            auto add = [&](const Match& m) { found.push_back(m); };
            std::size_t resume = search.scan(model, 0, first, add);
            EXPECT_GE(resume, first);
            resume = search.scan(model, resume, second, add);
            search.scan(model, resume, size, add);
            EXPECT_EQ(found, GetParam().expected) << "cut at " << first << " and " << second;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Folding, Find,
    testing::Values(
        FindCase{"plainNeedleFindsAccentsAndCapitals", u"Ação, AÇÃO e ação.", u"acao", Loose, {{0, 4}, {6, 10}, {13, 17}}},
        FindCase{"accentedCapitalNeedleFindsPlain", u"a acao", u"AÇÃO", Loose, {{2, 6}}},
        FindCase{"sharpSFindsDoubleS", u"Straße STRASSE strasse", u"ß", Loose, {{4, 5}, {11, 13}, {19, 21}}},
        FindCase{"doubleSFindsSharpS", u"Straße STRASSE strasse", u"strasse", Loose, {{0, 6}, {7, 14}, {15, 22}}},
        FindCase{"capitalSharpSFindsDoubleS", u"STRASSE", u"STRAẞE", Loose, {{0, 7}}},
        FindCase{"oneSIsNotHalfASharpS", u"ß", u"s", Loose, {}},
        FindCase{"sharpSAndSFindThreeS", u"sßs", u"sss", Loose, {{0, 2}}},
        FindCase{"dottedCapitalIFindsI", u"İstanbul", u"istanbul", Loose, {{0, 8}}},
        FindCase{"dottedCapitalINeedleFindsI", u"istanbul ISTANBUL", u"İSTANBUL", Loose, {{0, 8}, {9, 17}}},
        FindCase{"dotlessIFindsOnlyItself", u"ı i I", u"ı", Loose, {{0, 1}}},
        FindCase{"iDoesNotFindDotlessI", u"ı i I", u"i", Loose, {{2, 3}, {4, 5}}},
        FindCase{"supplementaryLettersFoldAsCodePoints", u"\U00010400x\U00010428", u"\U00010428", Loose, {{0, 2}, {3, 5}}},
        FindCase{"loneSurrogateFindsItselfNotHalfAPair", u"\xD801\xDC00 \xD801", u"\xD801", Loose, {{3, 4}}},
        // U+0136 and the Kelvin sign U+212A are the lowest and the highest unit that fold to 'k'.
        FindCase{"everyFormOfKIsFound", u"Ķ e \u212A: 300 K ou 300 k; fim, \u212Aelvin.", u"k", Loose, {{0, 1}, {4, 5}, {11, 12}, {20, 21}, {28, 29}}},
        FindCase{"kelvinSignBeginsAWord", u"Ķ e \u212A: 300 K ou 300 k; fim, \u212Aelvin.", u"KELVIN", Loose, {{28, 34}}},
        FindCase{"ligatureFoldsToItsLetters", u"ﬁm", u"fim", Loose, {{0, 2}}},
        // An overlay makes another sign, not an accent: "≠" is no "=".
        FindCase{"overlayIsKept", u"a ≠ b = c", u"=", Loose, {{6, 7}}},
        FindCase{"overlaidSignFindsItself", u"a ≠ b = c", u"≠", Loose, {{2, 3}}},
        FindCase{"oneLetterIsNotPartOfALigature", u"ﬁ", u"f", Loose, {}},
        FindCase{"hangulSyllableFindsItsJamo", u"한국", u"\u1112\u1161\u11AB", Loose, {{0, 1}}},
        FindCase{"markAfterTheLastLetterIsTakenIn", u"cafe\u0301 cafe", u"café", Loose, {{0, 5}, {6, 10}}},
        FindCase{"marksAfterALetterAreTakenIn", u"e\u0301\u0308x", u"e", Loose, {{0, 3}}},
        FindCase{"marksInsideTheTextAreSkipped", u"ac\u0327a\u0303o", u"acao", Loose, {{0, 6}}},
        FindCase{"aMarkStartsNoMatch", u"\u0301e", u"e", Loose, {{1, 2}}},
        FindCase{"aSupplementaryMarkStartsNoMatch", u"\U00011001\U00011005", u"\U00011005", Loose, {{2, 4}}},  // Brahmi
        FindCase{"needleOfMarksOnlyFindsNothing", u"e\u0301\u0301", u"\u0301\u0308", Loose, {}},
        FindCase{"emptyNeedleFindsNothing", u"abc", u"", Loose, {}},
        FindCase{"needleLongerThanTheText", u"ab", u"abc", Loose, {}},
        FindCase{"matchesDoNotOverlap", u"aaaa", u"aa", Loose, {{0, 2}, {2, 4}}},
        FindCase{"anOddRunLeavesItsLastAlone", u"aaaaa", u"AA", Loose, {{0, 2}, {2, 4}}}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    LineBreaks, Find,
    testing::Values(
        FindCase{"lfNeedleFindsEveryForm", u"a\r\nb a\r\r\nb a\nb", u"a\nb", Loose, {{0, 4}, {5, 10}, {11, 14}}},
        FindCase{"crLfNeedleFindsEveryForm", u"a\r\nb a\r\r\nb a\nb", u"a\r\nb", Loose, {{0, 4}, {5, 10}, {11, 14}}},
        FindCase{"crCrLfNeedleFindsEveryForm", u"a\r\nb a\r\r\nb a\nb", u"a\r\r\nb", Exact, {{0, 4}, {5, 10}, {11, 14}}},
        FindCase{"aBreakIsFoundWhole", u"x\r\r\ny\r\n", u"\n", Loose, {{1, 4}, {5, 7}}},
        FindCase{"loneCrFindsOnlyALoneCr", u"a\rb a\r\nb\r\r\n", u"\r", Loose, {{1, 2}}},
        FindCase{"loneCrInsideALine", u"a\rb a\r\nb", u"A\rB", Loose, {{0, 3}}},
        FindCase{"crBeforeABreakIsPartOfIt", u"x\r\r\ny", u"x\r", Loose, {}},
        FindCase{"loneCrBeforeCrCrLf", u"a\r\r\r\nb", u"a\r\r\r\nb", Loose, {{0, 6}}},
        FindCase{"breakAfterALoneCr", u"a\r\r\r\nb", u"\r\nb", Loose, {{2, 6}}},
        FindCase{"marksAfterABreakStartTheNextLine", u"a\r\n\u0301b", u"a\n", Loose, {{0, 3}}},
        FindCase{"marksBetweenLinesAreSkipped", u"e\u0301\r\n\u0301b", u"e\nb", Loose, {{0, 6}}}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    ExactMatching, Find,
    testing::Values(
        FindCase{"keepsCaseAndAccents", u"Ação ação acao AÇÃO", u"ação", Exact, {{5, 9}}},
        FindCase{"sharpSIsNotDoubleS", u"Straße strasse", u"strasse", Exact, {{7, 14}}},
        FindCase{"accentsCount", u"é e ê", u"e", Exact, {{2, 3}}},
        FindCase{"sharpSIsItself", u"ß ss", u"ß", Exact, {{0, 1}}},
        FindCase{"breaksStillCountAsOne", u"a\r\r\nb a\nb", u"a\r\nb", Exact, {{0, 5}, {6, 9}}},
        FindCase{"supplementaryCodePoint", u"\U00010400\U00010428", u"\U00010428", Exact, {{2, 4}}},
        FindCase{"matchesDoNotOverlap", u"aaaa", u"aa", Exact, {{0, 2}, {2, 4}}}),
    [](const auto& info) { return info.param.name; });

// Composed and decomposed text give the same matches in both modes, marks in any canonical order.
INSTANTIATE_TEST_SUITE_P(
    CanonicalEquivalence, Find,
    testing::Values(
        FindCase{"composedFindsDecomposedExactly", u"e\u0301 é", u"é", Exact, {{0, 2}, {3, 4}}},
        FindCase{"decomposedFindsComposedExactly", u"e\u0301 é", u"e\u0301", Exact, {{0, 2}, {3, 4}}},
        FindCase{"exactLetterIsNotCutFromItsAccent", u"cafe\u0301 café cafe", u"cafe", Exact, {{11, 15}}},
        FindCase{"exactAccentedWordFindsBothForms", u"cafe\u0301 café cafe", u"café", Exact, {{0, 5}, {6, 10}}},
        FindCase{"exactCapitalIsNotSmall", u"E\u0301 é", u"é", Exact, {{3, 4}}},
        FindCase{"marksInEitherOrderAreOne", u"e\u0323\u0301 e\u0301\u0323 \u1EC7", u"e\u0301\u0323", Exact,
                 {{0, 3}, {4, 7}}},
        FindCase{"dotBelowAndCircumflexInEitherOrder", u"e\u0302\u0323 e\u0323\u0302", u"\u1EC7", Exact,
                 {{0, 3}, {4, 7}}},
        FindCase{"composedNotEqualFindsDecomposed", u"a \u2260 b =\u0338 c", u"\u2260", Loose, {{2, 3}, {6, 8}}},
        FindCase{"equalsIsNotHalfANotEqual", u"a \u2260 b =\u0338 c = d", u"=", Loose, {{11, 12}}},
        FindCase{"equalsIsNotHalfANotEqualExactly", u"=\u0338 =", u"=", Exact, {{3, 4}}},
        FindCase{"letterIsNotCutFromAnOverlay", u"a\u0338 a", u"a", Loose, {{3, 4}}},
        FindCase{"overlayAfterDroppedMarksStillCounts", u"=\u0301\u0338 =", u"=", Loose, {{4, 5}}},
        FindCase{"hangulComposedFindsDecomposed", u"\u1112\u1161\u11AB \uD55C", u"\uD55C", Exact, {{0, 3}, {4, 5}}},
        FindCase{"overlayAtTheStartOfALineIsNotCut", u"=\r\n\u0338", u"=\n", Exact, {{0, 3}}},
        FindCase{"exactNeedleOfOneMarkFindsNothing", u"e\u0301", u"\u0301", Exact, {}}),
    [](const auto& info) { return info.param.name; });

// Loose, the invisible characters that web pages leave in a text are skipped on both sides.
INSTANTIATE_TEST_SUITE_P(
    Ignorables, Find,
    testing::Values(
        FindCase{"softHyphenInTheText", u"x\u00ADy xy", u"xy", Loose, {{0, 3}, {4, 6}}},
        FindCase{"softHyphenInTheNeedle", u"x\u00ADy xy", u"x\u00ADy", Loose, {{0, 3}, {4, 6}}},
        FindCase{"zeroWidthSpaceAndJoiners", u"a\u200Bb\u200Cc\u200Dd \u2060abcd", u"abcd", Loose, {{0, 7}, {9, 13}}},
        FindCase{"variationSelector", u"\u263A\uFE0F \u263A", u"\u263A", Loose, {{0, 2}, {3, 4}}},
        FindCase{"ignorableBeforeAMatchIsNotPartOfIt", u"\u00ADxy", u"xy", Loose, {{1, 3}}},
        FindCase{"byteOrderMarkInside", u"co\uFEFFisa", u"coisa", Loose, {{0, 6}}},
        FindCase{"needleOfIgnorablesOnlyFindsNothing", u"a\u00ADb", u"\u00AD\u200B", Loose, {}},
        FindCase{"exactKeepsThem", u"x\u00ADy xy", u"xy", Exact, {{4, 6}}}),
    [](const auto& info) { return info.param.name; });

// Whole words: Portuguese words with an apostrophe or a hyphen inside are one word.
INSTANTIATE_TEST_SUITE_P(
    WholeWords, Find,
    testing::Values(
        FindCase{"aWordAlone", u"que quer queque que.", u"que", Loose, {{0, 3}, {16, 19}}, Whole},
        FindCase{"accentsAndCaseStillFold", u"Ação acaoes acao", u"acao", Loose, {{0, 4}, {12, 16}}, Whole},
        FindCase{"apostropheInsideAWord", u"d'água água d’água", u"água", Loose, {{7, 11}}, Whole},
        FindCase{"wordWithApostrophe", u"d'água água d’água", u"d'água", Loose, {{0, 6}}, Whole},
        FindCase{"hyphenInsideAWord", u"guarda-chuva guarda chuva", u"guarda", Loose, {{13, 19}}, Whole},
        FindCase{"hyphenatedWord", u"guarda-chuva guarda chuva", u"guarda-chuva", Loose, {{0, 12}}, Whole},
        FindCase{"hyphenOrApostropheAtAnEdgeIsPunctuation", u"'água' -chuva- x", u"água", Loose, {{1, 5}}, Whole},
        FindCase{"hyphenThenASpace", u"guarda- chuva", u"guarda", Loose, {{0, 6}}, Whole},
        FindCase{"decomposedAccentEndsNoWord", u"cafe\u0301 cafe", u"cafe", Loose, {{0, 5}, {6, 10}}, Whole},
        FindCase{"exactWordIsNotCutFromItsAccent", u"cafe\u0301 cafe", u"cafe", Exact, {{6, 10}}, Whole},
        FindCase{"digitsAndUnderscoreAreWordCharacters", u"a1 a_b a", u"a", Loose, {{7, 8}}, Whole},
        FindCase{"softHyphenInsideAWordKeepsItOne", u"guarda\u00ADroupa guarda", u"guarda", Loose, {{13, 19}}, Whole},
        FindCase{"breaksAndPunctuationAreBoundaries", u"fim\r\nfim.(fim)", u"fim", Loose, {{0, 3}, {5, 8}, {10, 13}}, Whole},
        FindCase{"aNeedleOfPunctuation", u"a, b,c", u",", Loose, {{1, 2}, {4, 5}}, Whole},
        FindCase{"supplementaryLetters", u"\U00010400\U00010428 \U00010428", u"\U00010428", Loose, {{5, 7}}, Whole}),
    [](const auto& info) { return info.param.name; });

// A needle that a match-by-match search would compare all of at each start: the work stays
// linear, and the answer right.
TEST(TextSearchWork, RepeatedLetterAgainstANeedleThatFailsAtItsEnd) {
    TextModel model;
    model.setText(Text(200000, u'a') + u"b");
    const Text needle = Text(9999, u'a') + u"b";
    const TextSearch search(needle, Loose);
    EXPECT_EQ(search.next(model, 0), (Match{200001 - 10000, 200001}));
    EXPECT_EQ(search.previous(model, model.size()), (Match{200001 - 10000, 200001}));
    EXPECT_FALSE(search.next(model, 0, 200001 - 10000).has_value());
    const TextSearch never(Text(9999, u'a') + u"c", Exact);
    EXPECT_EQ(scanAll(never, model), Matches{});
}

// --- Next and previous ---------------------------------------------------------------------

struct StepCase {
    const char* name;
    friend void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }
    Text text;
    Text needle;
    std::size_t position;
    std::optional<Match> next;      // next(position)
    std::optional<Match> previous;  // previous(position)
};

class Step : public testing::TestWithParam<StepCase> {};

TEST_P(Step, FindsTheFirstMatchFromAndTheLastBefore) {
    const StepCase& c = GetParam();
    TextModel model;
    model.setText(c.text);
    const TextSearch search(c.needle, Loose);
    EXPECT_EQ(search.next(model, c.position), c.next);
    EXPECT_EQ(search.previous(model, c.position), c.previous);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Step,
    testing::Values(StepCase{"atTheStart", u"aaaa", u"aa", 0, Match{0, 2}, std::nullopt},
                    StepCase{"anyPositionCanStartAMatch", u"aaaa", u"aa", 1, Match{1, 3}, Match{0, 2}},
                    StepCase{"previousMayEndPastThePosition", u"aaaa", u"aa", 3, std::nullopt, Match{2, 4}},
                    StepCase{"atTheEnd", u"aaaa", u"aa", 4, std::nullopt, Match{2, 4}},
                    StepCase{"pastTheEnd", u"aaaa", u"aa", 99, std::nullopt, Match{2, 4}},
                    StepCase{"emptyText", u"", u"a", 0, std::nullopt, std::nullopt},
                    StepCase{"insideACrLf", u"a\r\nb\r\n", u"\n", 2, Match{4, 6}, Match{1, 3}},
                    StepCase{"insideACrCrLf", u"a\r\r\nb", u"\r\nb", 2, std::nullopt, Match{1, 5}},
                    StepCase{"insideASurrogatePair", u"\U00010400\U00010400", u"\U00010428", 1, Match{2, 4}, Match{0, 2}},
                    StepCase{"previousTakesTheMarksIn", u"e\u0301e\u0301", u"E", 4, std::nullopt, Match{2, 4}},
                    StepCase{"needleOfMarksOnly", u"e\u0301", u"\u0301", 0, std::nullopt, std::nullopt}),
    [](const auto& info) { return info.param.name; });

// --- A text whose gap cuts a match -----------------------------------------------------------

struct GapCase {
    const char* name;
    friend void PrintTo(const GapCase& c, std::ostream* os) { *os << c.name; }
    Text before;
    std::size_t position;  // where `inserted` goes: the gap ends up right after it
    Text inserted;
    Text needle;
    Matches expected;
};

class GapInside : public testing::TestWithParam<GapCase> {};

TEST_P(GapInside, TheMatchIsFoundWhole) {
    const GapCase& c = GetParam();
    TextModel model;
    model.setText(c.before);
    model.replace(c.position, 0, c.inserted, EditKind::Other);
    const auto [first, second] = model.pieces(0, model.size());
    ASSERT_EQ(first.size(), c.position + c.inserted.size()) << "the gap is not where the case wants it";
    ASSERT_FALSE(second.empty());
    const TextSearch search(c.needle, Loose);
    EXPECT_EQ(scanAll(search, model), c.expected);
    EXPECT_EQ(search.previous(model, model.size()), c.expected.back());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GapInside,
    testing::Values(GapCase{"aWord", u"o qe é que", 3, u"u", u"QUE", {{2, 5}, {8, 11}}},
                    GapCase{"aCrLf", u"a\nb", 1, u"\r", u"a\nb", {{0, 4}}},
                    GapCase{"aCrCrLf", u"a\r\nb", 1, u"\r", u"a\nb", {{0, 5}}},
                    GapCase{"aSurrogatePair", u"x\xDC00y", 1, u"\xD801", u"X\U00010428", {{0, 3}}},
                    GapCase{"aSharpS", u"Strae", 4, u"ß", u"strasse", {{0, 6}}},
                    GapCase{"aLetterAndItsMark", u"caf\u0301 x", 3, u"e", u"cafe", {{0, 5}}}),
    [](const auto& info) { return info.param.name; });

// --- Random texts against a plain matcher ----------------------------------------------------

// The pieces random texts are made of, with what each becomes loose and exact, and what the
// rules ask of it. Pieces join: "\r" then "\n" is a break, a lone high then a lone low surrogate a pair.
struct Piece {
    Text text;
    std::u32string loose;
    std::u32string exact;
    unsigned combining = 0;  // canonical combining class
    bool mark = false;
    bool word = false;
    bool ignorable = false;
};

const std::vector<Piece>& pieces() {
    static const std::vector<Piece> all = {
        {u"a", U"a", U"a", 0, false, true},
        {u"A", U"a", U"A", 0, false, true},
        {u"á", U"a", U"a\u0301", 0, false, true},
        {u"Ã", U"a", U"A\u0303", 0, false, true},
        {u"ẚ", U"a\u02BE", U"ẚ", 0, false, true},
        {u"s", U"s", U"s", 0, false, true},
        {u"S", U"s", U"S", 0, false, true},
        {u"ß", U"ss", U"ß", 0, false, true},
        {u"ẞ", U"ss", U"ẞ", 0, false, true},
        {u"e", U"e", U"e", 0, false, true},
        {u"É", U"e", U"E\u0301", 0, false, true},
        {u"\u0301", U"", U"\u0301", 230, true, true},
        {u"\u0323", U"", U"\u0323", 220, true, true},
        {u"\u0327", U"", U"\u0327", 202, true, true},
        {u"\u0338", U"\u0338", U"\u0338", 1, true, true},
        {u"=", U"=", U"="},
        {u"\u2260", U"=\u0338", U"=\u0338"},
        {u"\u00AD", U"", U"\u00AD", 0, false, false, true},
        {u"\u200B", U"", U"\u200B", 0, false, false, true},
        {u"x", U"x", U"x", 0, false, true},
        {u" ", U" ", U" "},
        {u"-", U"-", U"-"},
        {u"'", U"'", U"'"},
        {u"\r", U"\r", U"\r"},
        {u"\n", U"\n", U"\n"},
        {u"\r\n", U"\n", U"\n"},
        {u"\U00010400", U"\U00010428", U"\U00010400", 0, false, true},
        {u"\U00010428", U"\U00010428", U"\U00010428", 0, false, true},
        {u"\xD801", U"\xD801", U"\xD801"},
        {u"\xDC00", U"\xDC00", U"\xDC00"},
    };
    return all;
}

// The rules, plainly: the whole text as a stream of code points, its runs of marks sorted, and
// at each code point that begins a symbol the needle's stream compared in full.
class PlainMatcher {
public:
    PlainMatcher(const Text& text, const Text& needle, Matching matching, Words words = Any)
        : loose_(matching == Loose), words_(words), size_(text.size()) {
        symbols_ = symbols(text);
        points_ = stream(symbols_, text.size());
        for (const Point& p : stream(symbols(needle), needle.size())) needle_ += p.c;
    }

    std::optional<Match> matchAt(std::size_t k) const {
        const std::size_t m = needle_.size();
        if (m == 0 || piece(needle_[0]).mark || !points_[k].first || k + m > points_.size()) return std::nullopt;
        for (std::size_t j = 0; j < m; ++j)
            if (points_[k + j].c != needle_[j]) return std::nullopt;
        const Point& last = points_[k + m - 1];
        if (!last.end) return std::nullopt;
        std::size_t end = *last.end;
        if (last.c != U'\n') {
            if (k + m < points_.size() && piece(points_[k + m].c).mark) return std::nullopt;
            if (loose_)
                for (const auto& [start, c] : symbols_)
                    if (start == end && piece(c).mark && piece(c).loose.empty()) end += length(start);
        }
        const std::size_t start = points_[k].at;
        if (words_ == Whole && !(boundary(start) && boundary(end))) return std::nullopt;
        return Match{start, end};
    }

    Matches scan() const {
        Matches out;
        for (std::size_t k = 0; k < points_.size(); ++k)
            if (const auto m = matchAt(k); m && (out.empty() || m->start >= out.back().end)) out.push_back(*m);
        return out;
    }

    std::optional<Match> next(std::size_t from) const {
        for (std::size_t k = 0; k < points_.size(); ++k)
            if (const auto m = matchAt(k); m && m->start >= from) return m;
        return std::nullopt;
    }

    std::optional<Match> previous(std::size_t before) const {
        for (std::size_t k = points_.size(); k-- > 0;)
            if (const auto m = matchAt(k); m && m->start < before) return m;
        return std::nullopt;
    }

private:
    struct Point {
        char32_t c;
        std::size_t at;
        bool first;
        std::optional<std::size_t> end;
    };

    static const Piece& piece(char32_t c) {
        static std::map<char32_t, Piece> byCode = [] {
            std::map<char32_t, Piece> m;
            for (const Piece& p : pieces()) m[symbols(p.text).front().second] = p;
            // What pieces become that is no piece.
            for (char32_t c : {U'\u0302', U'\u0303'}) m[c] = Piece{{}, {}, {}, 230, true, true};
            for (char32_t c : {U'\u02BE', U'E'}) m[c] = Piece{{}, {}, {}, 0, false, true};
            return m;
        }();
        // A needle cut from the text may hold half of a pair: a lone surrogate is itself.
        if (c >= 0xD800 && c < 0xE000 && !byCode.count(c)) byCode[c] = Piece{{}, {c}, {c}};
        return byCode.at(c);
    }

    static std::vector<std::pair<std::size_t, char32_t>> symbols(const Text& t) {
        std::vector<std::pair<std::size_t, char32_t>> out;
        for (std::size_t i = 0; i < t.size();) {
            const std::size_t start = i;
            char32_t c = t[i];
            if (t.compare(i, 2, u"\r\n") == 0) c = U'\n', i += 2;
            else if (t.compare(i, 3, u"\r\r\n") == 0) c = U'\n', i += 3;
            else if (c >= 0xD800 && c < 0xDC00 && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] < 0xE000)
                c = 0x10000 + ((c - 0xD800) << 10) + (t[i + 1] - 0xDC00), i += 2;
            else ++i;
            out.emplace_back(start, c);
        }
        return out;
    }

    std::size_t length(std::size_t start) const {
        for (std::size_t k = 0; k < symbols_.size(); ++k)
            if (symbols_[k].first == start) return (k + 1 < symbols_.size() ? symbols_[k + 1].first : size_) - start;
        return 0;
    }

    std::vector<Point> stream(const std::vector<std::pair<std::size_t, char32_t>>& syms, std::size_t size) const {
        std::vector<Point> out;
        for (std::size_t k = 0; k < syms.size(); ++k) {
            const std::u32string& becomes = loose_ ? piece(syms[k].second).loose : piece(syms[k].second).exact;
            const std::size_t end = k + 1 < syms.size() ? syms[k + 1].first : size;
            for (std::size_t j = 0; j < becomes.size(); ++j)
                out.push_back({becomes[j], syms[k].first, j == 0,
                               j + 1 == becomes.size() ? std::optional<std::size_t>(end) : std::nullopt});
        }
        // Each run of marks sorted by combining class; it ends where its last symbol ends.
        for (std::size_t i = 0; i < out.size();) {
            std::size_t j = i;
            while (j < out.size() && piece(out[j].c).combining != 0) ++j;
            if (j > i) {
                std::optional<std::size_t> end;
                for (std::size_t k = i; k < j; ++k)
                    if (out[k].end) end = out[k].end;
                std::stable_sort(out.begin() + long(i), out.begin() + long(j), [](const Point& a, const Point& b) {
                    return piece(a.c).combining < piece(b.c).combining;
                });
                for (std::size_t k = i; k < j; ++k) out[k].first = false, out[k].end = std::nullopt;
                out[j - 1].end = end;
                i = j;
            } else {
                ++i;
            }
        }
        return out;
    }

    // The symbols that are not ignorable, with their starts and ends.
    bool boundary(std::size_t at) const {
        std::vector<std::tuple<std::size_t, std::size_t, char32_t>> seen;
        for (std::size_t k = 0; k < symbols_.size(); ++k)
            if (!piece(symbols_[k].second).ignorable)
                seen.emplace_back(symbols_[k].first, k + 1 < symbols_.size() ? symbols_[k + 1].first : size_, symbols_[k].second);
        auto isWord = [&](std::size_t k) {
            const char32_t c = std::get<2>(seen[k]);
            if (piece(c).word) return true;
            if (c != U'\'' && c != U'-') return false;
            return k > 0 && k + 1 < seen.size() && piece(std::get<2>(seen[k - 1])).word && piece(std::get<2>(seen[k + 1])).word;
        };
        for (std::size_t k = 0; k + 1 < seen.size(); ++k)
            if (std::get<1>(seen[k]) <= at && std::get<0>(seen[k + 1]) >= at) return !(isWord(k) && isWord(k + 1));
        return true;
    }

    bool loose_;
    Words words_;
    std::size_t size_;
    std::vector<std::pair<std::size_t, char32_t>> symbols_;
    std::vector<Point> points_;
    std::u32string needle_;
};

Text randomText(std::mt19937& random, std::size_t count) {
    Text out;
    for (std::size_t i = 0; i < count; ++i) out += pieces()[random() % pieces().size()].text;
    return out;
}

// Texts of up to a hundred pieces, long enough for the 16-unit blocks of the filter, with the gap
// anywhere: every find of the automaton agrees with the plain matcher, in both modes, with and
// without whole words.
TEST(TextSearchRandom, AgreesWithAPlainMatcherWhereverTheGapIs) {
    std::mt19937 random(20261216);
    for (int round = 0; round < 3000; ++round) {
        const Text text = randomText(random, random() % 100);
        // Half the needles are a piece of the text, for more matches.
        Text needle = randomText(random, 1 + random() % 3);
        if (round % 2 == 0 && text.size() > 2) {
            const std::size_t from = random() % (text.size() - 1);
            needle = text.substr(from, 1 + random() % std::min<std::size_t>(6, text.size() - from));
        }
        const Matching matching = round % 3 == 0 ? Exact : Loose;
        const Words words = round % 4 == 1 ? Whole : Any;
        TextModel model;
        if (text.empty()) {
            model.setText(text);
        } else {
            const std::size_t gap = random() % text.size();  // the gap goes right after this unit
            model.setText(text.substr(0, gap) + text.substr(gap + 1));
            model.replace(gap, 0, text.substr(gap, 1), EditKind::Other);
        }
        ASSERT_EQ(model.substr(0, model.size()), text);
        const PlainMatcher plain(text, needle, matching, words);
        const TextSearch search(needle, matching, words);
        SCOPED_TRACE(testing::Message() << "round " << round);
        EXPECT_EQ(scanAll(search, model), plain.scan());
        Matches sliced;
        const std::size_t cut = random() % (text.size() + 1);
        auto add = [&](const Match& m) { sliced.push_back(m); };
        search.scan(model, search.scan(model, 0, cut, add), text.size(), add);
        EXPECT_EQ(sliced, plain.scan()) << "cut at " << cut;
        for (std::size_t at = 0; at <= text.size() + 1; ++at) {
            EXPECT_EQ(search.next(model, at), plain.next(at)) << "next from " << at;
            EXPECT_EQ(search.previous(model, at), plain.previous(at)) << "previous before " << at;
            // Bounded, as a search cut into slices asks: only what starts inside the bounds.
            const std::size_t bound = random() % (text.size() + 2);
            const std::optional<Match> next = plain.next(at), previous = plain.previous(at);
            EXPECT_EQ(search.next(model, at, bound), next && next->start < bound ? next : std::nullopt)
                << "next from " << at << " before " << bound;
            EXPECT_EQ(search.previous(model, at, bound), previous && previous->start >= bound ? previous : std::nullopt)
                << "previous before " << at << " from " << bound;
        }
    }
}

}  // namespace
}  // namespace quillmark::text
