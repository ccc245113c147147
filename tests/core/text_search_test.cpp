// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a text in a text model: folding of case and accents, line breaks, exact matching, the
// matches of a scan, cut into slices or not, next and previous, and a text whose gap cuts a
// match; then random texts against a plain matcher of the same rules.
#include "textarea/text_search.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "textarea/text_model.h"

namespace quillmark::text {

// Found by GoogleTest through the type's namespace; file-local all the same.
static void PrintTo(const Match& m, std::ostream* os) { *os << "[" << m.start << ", " << m.end << ")"; }

namespace {

using Text = std::u16string;
using Matches = std::vector<Match>;

constexpr Matching Loose = Matching::Loose;
constexpr Matching Exact = Matching::Exact;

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
};

class Find : public testing::TestWithParam<FindCase> {
protected:
    void SetUp() override { model.setText(GetParam().text); }
    TextModel model;
};

TEST_P(Find, ScanFindsTheExpectedRanges) {
    const TextSearch search(GetParam().needle, GetParam().matching);
    EXPECT_EQ(scanAll(search, model), GetParam().expected);
}

TEST_P(Find, NextFromTheEndOfEachMatchFindsTheSameRanges) {
    const TextSearch search(GetParam().needle, GetParam().matching);
    Matches found;
    for (auto m = search.next(model, 0); m; m = search.next(model, m->end)) found.push_back(*m);
    EXPECT_EQ(found, GetParam().expected);
}

// A count cut into two or three slices at any places, each slice resuming where the one before
// said, finds each match once.
TEST_P(Find, ScanCutIntoSlicesAnywhereFindsTheSameRanges) {
    const TextSearch search(GetParam().needle, GetParam().matching);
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
        FindCase{"precomposedIsNotDecomposed", u"e\u0301 é", u"é", Exact, {{3, 4}}},
        FindCase{"takesNoMarksAfterTheMatch", u"e\u0301", u"e", Exact, {{0, 1}}},
        FindCase{"breaksStillCountAsOne", u"a\r\r\nb a\nb", u"a\r\nb", Exact, {{0, 5}, {6, 9}}},
        FindCase{"supplementaryCodePoint", u"\U00010400\U00010428", u"\U00010428", Exact, {{2, 4}}},
        FindCase{"matchesDoNotOverlap", u"aaaa", u"aa", Exact, {{0, 2}, {2, 4}}}),
    [](const auto& info) { return info.param.name; });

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

// The pieces random texts are made of, with their folds. Pieces join: "\r" then "\n" is a break,
// a lone high then a lone low surrogate a pair.
struct Piece {
    Text text;
    std::u32string fold;
};

const std::vector<Piece>& pieces() {
    static const std::vector<Piece> all = {
        {u"a", U"a"},   {u"A", U"a"},        {u"á", U"a"},      {u"Ã", U"a"},      {u"ẚ", U"a\u02BE"},
        {u"s", U"s"},   {u"S", U"s"},        {u"ß", U"ss"},     {u"ẞ", U"ss"},
        {u"e", U"e"},   {u"É", U"e"},        {u"\u0301", U""},  {u"\u0327", U""},
        {u"x", U"x"},   {u" ", U" "},        {u"\r", U"\r"},    {u"\n", U"\n"},
        {u"\r\n", U"\n"}, {u"\U00010400", U"\U00010428"}, {u"\U00010428", U"\U00010428"},
        {u"\xD801", U"\xD801"}, {u"\xDC00", U"\xDC00"},
    };
    return all;
}

// The rules, plainly: the symbols of a text, each with its fold, and a match at each symbol start.
class PlainMatcher {
public:
    PlainMatcher(const Text& text, const Text& needle, Matching matching) : matching_(matching) {
        for (const auto& [start, symbol] : symbols(text)) {
            starts_.push_back(start);
            folds_.push_back(foldOf(symbol));
            isBreak_.push_back(symbol == U'\n');
        }
        starts_.push_back(text.size());
        for (const auto& [start, symbol] : symbols(needle)) needle_ += foldOf(symbol);
    }

    // The end of the match at symbol k, or 0.
    std::size_t matchAt(std::size_t k) const {
        if (needle_.empty() || folds_[k].empty()) return 0;
        std::u32string run;
        std::size_t j = k;
        while (run.size() < needle_.size() && j < folds_.size()) run += folds_[j++];
        if (run != needle_) return 0;
        if (matching_ == Loose && !isBreak_[j - 1])
            while (j < folds_.size() && folds_[j].empty()) ++j;
        return starts_[j];
    }

    Matches scan() const {
        Matches out;
        for (std::size_t k = 0; k < folds_.size(); ++k)
            if (const std::size_t end = matchAt(k); end != 0 && (out.empty() || starts_[k] >= out.back().end))
                out.push_back({starts_[k], end});
        return out;
    }

    std::optional<Match> next(std::size_t from) const {
        for (std::size_t k = 0; k < folds_.size(); ++k)
            if (starts_[k] >= from)
                if (const std::size_t end = matchAt(k)) return Match{starts_[k], end};
        return std::nullopt;
    }

    std::optional<Match> previous(std::size_t before) const {
        for (std::size_t k = folds_.size(); k-- > 0;)
            if (starts_[k] < before)
                if (const std::size_t end = matchAt(k)) return Match{starts_[k], end};
        return std::nullopt;
    }

private:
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

    std::u32string foldOf(char32_t symbol) const {
        if (matching_ == Exact) return std::u32string(1, symbol);
        static const std::map<char32_t, std::u32string> folds = [] {
            std::map<char32_t, std::u32string> m;
            for (const Piece& p : pieces()) m[symbols(p.text).front().second] = p.fold;
            return m;
        }();
        return folds.at(symbol);
    }

    Matching matching_;
    std::vector<std::size_t> starts_;
    std::vector<std::u32string> folds_;
    std::vector<bool> isBreak_;
    std::u32string needle_;
};

Text randomText(std::mt19937& random, std::size_t count) {
    Text out;
    for (std::size_t i = 0; i < count; ++i) out += pieces()[random() % pieces().size()].text;
    return out;
}

// Texts of up to a hundred pieces, long enough for the 16-unit blocks of the filter, with the gap
// anywhere: every find agrees with the plain matcher.
TEST(TextSearchRandom, AgreesWithAPlainMatcherWhereverTheGapIs) {
    std::mt19937 random(20261216);
    for (int round = 0; round < 1000; ++round) {
        const Text text = randomText(random, random() % 100);
        const Text needle = randomText(random, 1 + random() % 3);
        const Matching matching = round % 3 == 0 ? Exact : Loose;
        TextModel model;
        if (text.empty()) {
            model.setText(text);
        } else {
            const std::size_t gap = random() % text.size();  // the gap goes right after this unit
            model.setText(text.substr(0, gap) + text.substr(gap + 1));
            model.replace(gap, 0, text.substr(gap, 1), EditKind::Other);
        }
        ASSERT_EQ(model.substr(0, model.size()), text);
        const PlainMatcher plain(text, needle, matching);
        const TextSearch search(needle, matching);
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
