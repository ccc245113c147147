// SPDX-License-Identifier: GPL-3.0-or-later
// Caret motion's own rules over a model, with clusters of a small stand-in for Unicode's
// tables (a letter and the combining marks after it): the line break is one step, a lone CR is
// a character, what Backspace and Delete take, words, and a line far longer than the window
// motion looks at.
#include "textarea/caret_motion.h"

#include <gtest/gtest.h>

#include <string>

#include "text/characters.h"
#include "textarea/text_model.h"

namespace quillmark::text {
namespace {

bool isMark(char16_t c) { return c >= 0x300 && c <= 0x36F; }

class MarksJoin final : public UnicodeFacts {
public:
    void clusterBoundaries(std::u16string_view piece, std::vector<std::size_t>& out) const override {
        for (std::size_t i = 1; i < piece.size(); ++i)
            if (!isMark(piece[i]) && !isLowSurrogate(piece[i])) out.push_back(i);
    }
    WordClass wordClass(char16_t c) const override {
        if (c == u' ' || c == u'\t') return WordClass::Space;
        if ((c >= u'a' && c <= u'z') || isMark(c)) return WordClass::Word;
        return WordClass::Other;
    }
};

struct Fixture {
    explicit Fixture(std::u16string text) { model.setText(std::move(text)); }
    TextModel model;
    MarksJoin facts;
    CaretMotion motion{model, facts};
};

TEST(CaretMotion, StepsOverCharactersAndBreaks) {
    // a é(decomposed) CR(lone) CR LF b 𝐀(pair)
    Fixture f(u"ae\u0301\r\r\nb\U0001D400");
    const std::vector<std::size_t> forward{0, 1, 3, 4, 6, 7, 9, 9};
    std::size_t at = 0;
    for (std::size_t i = 1; i < forward.size(); ++i) {
        at = f.motion.nextCharacter(at);
        EXPECT_EQ(at, forward[i]) << "step " << i;
    }
    for (std::size_t i = forward.size() - 2; i-- > 0;) {
        at = f.motion.previousCharacter(at);
        EXPECT_EQ(at, forward[i]) << "step back to " << i;
    }
}

TEST(CaretMotion, BackspaceTakesACodePointDeleteACluster) {
    Fixture f(u"ae\u0301\u0323\r\nb\U0001D400");
    using R = CaretMotion::Range;
    EXPECT_EQ(f.motion.backspace(4), (R{3, 4}));    // the last mark alone
    EXPECT_EQ(f.motion.forwardDelete(1), (R{1, 4}));  // the letter with its marks
    EXPECT_EQ(f.motion.forwardDelete(4), (R{4, 6}));  // the break whole
    EXPECT_EQ(f.motion.backspace(6), (R{4, 6}));
    EXPECT_EQ(f.motion.backspace(9), (R{7, 9}));      // a pair whole
    EXPECT_EQ(f.motion.backspace(0), (R{0, 0}));
    EXPECT_EQ(f.motion.forwardDelete(9), (R{9, 9}));
}

TEST(CaretMotion, SnapsOutOfBreaksAndPairs) {
    Fixture f(u"a\r\n\U0001D400");
    EXPECT_EQ(f.motion.snap(2), 3u);
    EXPECT_EQ(f.motion.snap(4), 5u);
    EXPECT_EQ(f.motion.snap(1), 1u);
    EXPECT_EQ(f.motion.snap(99), 5u);
}

TEST(CaretMotion, WordsStopAtRunsAndSkipSpaces) {
    Fixture f(u"cafe\u0301  e, bom");
    EXPECT_EQ(f.motion.nextWord(0), 7u);
    EXPECT_EQ(f.motion.nextWord(7), 8u);  // the word, then the comma is a run of its own
    EXPECT_EQ(f.motion.nextWord(8), 10u);
    EXPECT_EQ(f.motion.previousWord(13), 10u);
    EXPECT_EQ(f.motion.previousWord(10), 8u);
    EXPECT_EQ(f.motion.previousWord(7), 0u);
}

TEST(CaretMotion, DoubleClickTakesTheRunUnderThePointer) {
    Fixture f(u"palavra, outra");
    using R = CaretMotion::Range;
    EXPECT_EQ(f.motion.wordAt(3), (R{0, 7}));
    EXPECT_EQ(f.motion.wordAt(6), (R{0, 7}));     // the last letter
    EXPECT_EQ(f.motion.wordAt(7), (R{7, 8}));     // the comma
    EXPECT_EQ(f.motion.wordAt(8), (R{7, 8}));     // the space after the comma
    EXPECT_EQ(f.motion.wordAt(14), (R{9, 14}));   // past the line's end
    Fixture g(u"um  dois");
    EXPECT_EQ(g.motion.wordAt(2), (R{0, 2}));     // the space right after a word
    EXPECT_EQ(g.motion.wordAt(3), (R{2, 4}));     // spaces between
}

TEST(CaretMotion, LongLinesCostAWindowAndStepWhole) {
    // Clusters of a letter and two marks across a line far longer than the window.
    std::u16string line;
    for (int i = 0; i < 2000; ++i) line += u"e\u0301\u0302";
    Fixture f(line + u"\r\nz");
    std::size_t at = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::size_t next = f.motion.nextCharacter(at);
        ASSERT_EQ(next, at + 3) << "at " << at;
        at = next;
    }
    EXPECT_EQ(f.motion.nextCharacter(at), at + 2);
    for (int i = 0; i < 2000; ++i) {
        const std::size_t back = f.motion.previousCharacter(at);
        ASSERT_EQ(back + 3, at) << "at " << at;
        at = back;
    }
    // A cluster longer than the window is crossed in steps, never stuck.
    Fixture g(u"e" + std::u16string(1000, u'\u0301') + u"x");
    std::size_t p = 0;
    for (int i = 0; i < 10 && p < 1001; ++i) p = g.motion.nextCharacter(p);
    EXPECT_EQ(p, 1001u);
}

}  // namespace
}  // namespace quillmark::text
