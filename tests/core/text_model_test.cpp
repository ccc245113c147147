// SPDX-License-Identifier: GPL-3.0-or-later
// The text model: its lines against the content rules, edits that make and undo line breaks at
// their edges, the undo steps, and long runs of random edits against a plain string.
#include "textarea/text_model.h"
#include "textarea/text_model_p.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "textarea/text_rules.h"

namespace quillmark::text {
namespace {

using Text = std::u16string;

std::string show(std::u16string_view t) {
    std::string out;
    for (const char16_t c : t) {
        if (c == CR) out += "\\r";
        else if (c == LF) out += "\\n";
        else if (c >= 0x20 && c < 0x7F) out += char(c);
        else out += "\\u" + std::to_string(unsigned(c));
    }
    return out;
}

std::size_t longestOf(std::u16string_view t) {
    std::size_t longest = 0;
    for (const Line& line : lines(t)) longest = std::max(longest, line.length);
    return longest;
}

// Every line question of the model, at every line and position, against the content rules.
void expectLinesOf(const TextModel& model, std::u16string_view content) {
    SCOPED_TRACE(show(content));
    ASSERT_EQ(model.substr(0, model.size()), content);
    const std::vector<Line> all = lines(content);
    ASSERT_EQ(model.lineCount(), all.size());
    for (std::size_t k = 0; k <= all.size(); ++k) EXPECT_EQ(model.lineStart(k), startOfLine(content, k)) << "line " << k;
    for (std::size_t k = 0; k < all.size(); ++k) EXPECT_EQ(model.lineEnd(k), all[k].start + all[k].length) << "line " << k;
    for (std::size_t i = 0; i <= content.size() + 2; ++i)
        EXPECT_EQ(model.lineOf(i), lineOfChar(content, i)) << "position " << i;
    EXPECT_EQ(model.longestLine(), longestOf(content));
    EXPECT_NO_THROW(model.check());
}

// --- Lines ---------------------------------------------------------------------------------

struct LinesCase {
    const char* name;
    friend void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }
    Text content;
};

class ModelLines : public testing::TestWithParam<LinesCase> {};

TEST_P(ModelLines, FollowTheContentRulesWhenSet) {
    TextModel model;
    model.setText(GetParam().content);
    expectLinesOf(model, GetParam().content);
}

// Typed forwards, each character lands after the one before; typed backwards, before the one
// after: a break is made by whichever of its CR and LF comes second.
TEST_P(ModelLines, FollowTheContentRulesWhenTypedEitherWay) {
    const Text& content = GetParam().content;
    TextModel forwards, backwards;
    for (std::size_t i = 0; i < content.size(); ++i) {
        forwards.replace(i, 0, content.substr(i, 1), EditKind::Typing);
        backwards.replace(0, 0, content.substr(content.size() - 1 - i, 1), EditKind::Other);
    }
    expectLinesOf(forwards, content);
    expectLinesOf(backwards, content);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModelLines,
    testing::Values(LinesCase{"empty", u""},
                    LinesCase{"noBreak", u"abc"},
                    LinesCase{"loneCr", u"a\rb"},
                    LinesCase{"loneLf", u"a\nb"},
                    LinesCase{"crLf", u"a\r\nb"},
                    LinesCase{"crCrLf", u"a\r\r\nb"},
                    LinesCase{"crCrCrLf", u"a\r\r\r\nb"},
                    LinesCase{"lfCr", u"a\n\rb"},
                    LinesCase{"endsWithCrLf", u"a\r\n"},
                    LinesCase{"endsWithCr", u"a\r"},
                    LinesCase{"onlyBreaks", u"\r\n\r\n"},
                    LinesCase{"startsWithCrCrLf", u"\r\r\nx"},
                    LinesCase{"emptyLineEndingInCrCrLf", u"\r\n\r\r\n\r\r\r\n"},
                    LinesCase{"crLfLfCr", u"a\r\n\n\r\nb"},
                    LinesCase{"surrogatesAroundBreaks", u"\U0001F600\r\n\U0001F600\r\r\n\U0001F600"}),
    [](const auto& info) { return info.param.name; });

// --- Breaks made and undone at the edges of an edit ----------------------------------------

struct EdgeCase {
    const char* name;
    friend void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }
    Text before;
    std::size_t position;
    std::size_t removed;
    Text inserted;
    std::size_t lineCount;  // after the edit
};

class EditEdges : public testing::TestWithParam<EdgeCase> {};

TEST_P(EditEdges, KeepTheLinesOfTheTextAndUndoBackToThem) {
    const EdgeCase& c = GetParam();
    Text after = c.before;
    after.replace(c.position, c.removed, c.inserted);
    TextModel model;
    model.setText(c.before);
    model.longestLine();  // known before the edit, so that the edit must keep it
    model.replace(c.position, c.removed, c.inserted, EditKind::Other);
    expectLinesOf(model, after);
    EXPECT_EQ(model.lineCount(), c.lineCount);
    model.undo();
    expectLinesOf(model, c.before);
    model.redo();
    expectLinesOf(model, after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditEdges,
    testing::Values(EdgeCase{"lfAfterCrMakesABreak", u"a\rb", 2, 0, u"\n", 2},
                    EdgeCase{"crBeforeLfMakesABreak", u"a\nb", 1, 0, u"\r", 2},
                    EdgeCase{"lfAfterTrailingCr", u"a\r", 2, 0, u"\n", 2},
                    EdgeCase{"crBeforeLeadingLf", u"\nb", 0, 0, u"\r", 2},
                    EdgeCase{"textBetweenCrAndLfBreaksIt", u"a\r\nb", 2, 0, u"x", 1},
                    EdgeCase{"breaksBetweenCrAndLf", u"a\r\nb", 2, 0, u"\n\r", 3},
                    EdgeCase{"removingTheLf", u"a\r\nb", 2, 1, u"", 1},
                    EdgeCase{"removingTheCr", u"a\r\nb", 1, 1, u"", 1},
                    EdgeCase{"removingTheLastLf", u"a\r\n", 2, 1, u"", 1},
                    EdgeCase{"removalJoinsCrAndLf", u"a\rxy\nb", 2, 2, u"", 2},
                    EdgeCase{"replacementJoinsCrAndLfTwice", u"a\rxy\nb", 2, 2, u"\n\r", 3},
                    EdgeCase{"replacementOfABreakByItsCr", u"a\r\nb", 1, 2, u"\r", 1},
                    EdgeCase{"crBeforeCrLf", u"ab\r\nc", 2, 0, u"\r", 2},
                    EdgeCase{"crBeforeCrCrLf", u"ab\r\r\nc", 2, 0, u"\r", 2},
                    EdgeCase{"removingTheExtraCr", u"ab\r\r\nc", 2, 1, u"", 2},
                    EdgeCase{"lfAfterTheExtraCr", u"a\r\r\nb", 2, 0, u"\n", 3},
                    EdgeCase{"crBeforeABreakAtTheStart", u"\r\nx", 0, 0, u"\r", 2},
                    EdgeCase{"removalAcrossBreaks", u"a\r\nb\r\nc\r\nd", 1, 6, u"", 2},
                    EdgeCase{"removalOfEverything", u"a\r\nb\r\n", 0, 6, u"", 1},
                    EdgeCase{"breaksPastedInsideABreak", u"a\r\nb", 2, 0, u"\n\r\n\r", 4}),
    [](const auto& info) { return info.param.name; });

// --- Undo steps ----------------------------------------------------------------------------

struct Action {
    enum Kind { Type, TypeOver, Backspace, Delete, Other, Continued, Close, Undo, Set, Append } kind;
    std::size_t position = 0;
    std::size_t removed = 0;
    Text text;
};

Action type(std::size_t at, Text t) { return {Action::Type, at, 0, std::move(t)}; }
Action typeOver(std::size_t at, std::size_t n, Text t) { return {Action::TypeOver, at, n, std::move(t)}; }
Action backspace(std::size_t at) { return {Action::Backspace, at, 1, {}}; }
Action del(std::size_t at) { return {Action::Delete, at, 1, {}}; }
Action other(std::size_t at, std::size_t n, Text t) { return {Action::Other, at, n, std::move(t)}; }
Action continued(std::size_t at, std::size_t n, Text t) { return {Action::Continued, at, n, std::move(t)}; }
Action close() { return {Action::Close, 0, 0, {}}; }
Action undo() { return {Action::Undo, 0, 0, {}}; }
Action set(Text t) { return {Action::Set, 0, 0, std::move(t)}; }
Action append(Text t) { return {Action::Append, 0, 0, std::move(t)}; }

void play(TextModel& model, const Action& a) {
    switch (a.kind) {
        case Action::Type: model.replace(a.position, 0, a.text, EditKind::Typing); break;
        case Action::TypeOver: model.replace(a.position, a.removed, a.text, EditKind::Typing); break;
        case Action::Backspace: model.replace(a.position - 1, 1, u"", EditKind::Deleting); break;
        case Action::Delete: model.replace(a.position, 1, u"", EditKind::Deleting); break;
        case Action::Other: model.replace(a.position, a.removed, a.text, EditKind::Other); break;
        case Action::Continued: model.replace(a.position, a.removed, a.text, EditKind::Continued); break;
        case Action::Close: model.closeUndoStep(); break;
        case Action::Undo: model.undo(); break;
        case Action::Set: model.setText(a.text); break;
        case Action::Append: model.append(a.text); break;
    }
}

struct StepsCase {
    const char* name;
    friend void PrintTo(const StepsCase& c, std::ostream* os) { *os << c.name; }
    Text initial;
    std::vector<Action> actions;
    std::vector<Text> undone;  // the text after each undo, until there is nothing left to undo
};

class UndoSteps : public testing::TestWithParam<StepsCase> {};

TEST_P(UndoSteps, GroupEditsAndRedoForwardAgain) {
    const StepsCase& c = GetParam();
    TextModel model;
    model.setText(c.initial);
    for (const Action& a : c.actions) play(model, a);
    const Text last = model.substr(0, model.size());
    for (const Text& expected : c.undone) {
        ASSERT_TRUE(model.canUndo());
        model.undo();
        EXPECT_EQ(model.substr(0, model.size()), expected);
    }
    EXPECT_FALSE(model.canUndo());
    for (std::size_t k = c.undone.size(); k-- > 0;) {
        ASSERT_TRUE(model.canRedo());
        model.redo();
        EXPECT_EQ(model.substr(0, model.size()), k == 0 ? last : c.undone[k - 1]);
    }
    EXPECT_FALSE(model.canRedo());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UndoSteps,
    testing::Values(
        StepsCase{"typedRunIsOneStep", u"", {type(0, u"a"), type(1, u"b"), type(2, u"c")}, {u""}},
        StepsCase{"caretMoveSplitsTyping", u"", {type(0, u"a"), type(1, u"b"), close(), type(2, u"c")}, {u"ab", u""}},
        StepsCase{"typingElsewhereSplits", u"", {type(0, u"a"), type(1, u"b"), type(0, u"x")}, {u"ab", u""}},
        StepsCase{"typedReplacementStartsAStep",
                  u"hello world",
                  {type(5, u"X"), typeOver(6, 1, u"Y"), type(7, u"Z")},
                  {u"helloX world", u"hello world"}},
        StepsCase{"backspaceRunIsOneStep", u"abcd", {backspace(4), backspace(3), backspace(2)}, {u"abcd"}},
        StepsCase{"deleteRunIsOneStep", u"abcd", {del(1), del(1), del(1)}, {u"abcd"}},
        StepsCase{"caretMoveSplitsDeleting", u"abcd", {del(0), close(), del(0)}, {u"bcd", u"abcd"}},
        StepsCase{"deletingElsewhereSplits", u"abcd", {backspace(4), backspace(1)}, {u"abc", u"abcd"}},
        StepsCase{"deletingAfterTypingSplits", u"", {type(0, u"a"), type(1, u"b"), backspace(2)}, {u"ab", u""}},
        StepsCase{"typingAfterDeletingSplits", u"ab", {backspace(2), type(1, u"x")}, {u"a", u"ab"}},
        StepsCase{"otherIsAlwaysItsOwnStep", u"", {other(0, 0, u"x"), other(1, 0, u"y")}, {u"x", u""}},
        StepsCase{"typingAfterOtherStartsAStep", u"", {other(0, 0, u"xy"), type(2, u"z")}, {u"xy", u""}},
        StepsCase{"undoClosesTheStep", u"", {type(0, u"a"), type(1, u"b"), undo(), type(0, u"c"), type(1, u"d")}, {u""}},
        StepsCase{"setTextClearsUndo", u"", {type(0, u"a"), set(u"new")}, {}},
        StepsCase{"appendClearsUndo", u"", {type(0, u"a"), append(u"z")}, {}},
        StepsCase{"typingAfterAppendStartsAStep", u"", {type(0, u"a"), append(u"z"), type(2, u"b")}, {u"az"}},
        // A drop that moves a word: its removal and its insertion are undone together.
        StepsCase{"continuedJoinsTheStepBefore", u"one two", {other(0, 4, u""), continued(3, 0, u" one")}, {u"one two"}},
        StepsCase{"continuedJoinsTyping", u"", {type(0, u"a"), continued(1, 0, u"b"), type(2, u"c")}, {u"ab", u""}},
        StepsCase{"nothingChangedIsNoStep", u"ab", {other(1, 0, u""), type(2, u"")}, {}}),
    [](const auto& info) { return info.param.name; });

TEST(UndoSteps, NewEditClearsRedo) {
    TextModel model;
    model.replace(0, 0, u"a", EditKind::Typing);
    model.undo();
    EXPECT_TRUE(model.canRedo());
    model.replace(0, 0, u"b", EditKind::Typing);
    EXPECT_FALSE(model.canRedo());
    EXPECT_EQ(model.substr(0, 9), u"b");
}

struct ResultCase {
    const char* name;
    friend void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }
    Text initial;
    std::vector<Action> actions;  // one step
    UndoResult undone, redone;
};

class UndoResults : public testing::TestWithParam<ResultCase> {};

TEST_P(UndoResults, AreTheTextTheStepPutBack) {
    const ResultCase& c = GetParam();
    TextModel model;
    model.setText(c.initial);
    for (const Action& a : c.actions) play(model, a);
    const UndoResult undone = model.undo();
    EXPECT_EQ(undone.position, c.undone.position);
    EXPECT_EQ(undone.length, c.undone.length);
    const UndoResult redone = model.redo();
    EXPECT_EQ(redone.position, c.redone.position);
    EXPECT_EQ(redone.length, c.redone.length);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UndoResults,
    testing::Values(ResultCase{"typedText", u"ab", {type(1, u"x"), type(2, u"y")}, {1, 0}, {1, 2}},
                    ResultCase{"backspaceRun", u"abcd", {backspace(4), backspace(3)}, {2, 2}, {2, 0}},
                    ResultCase{"deleteRun", u"abcd", {del(1), del(1)}, {1, 2}, {1, 0}},
                    ResultCase{"replacement", u"abcd", {other(1, 2, u"xyz")}, {1, 2}, {1, 3}},
                    // A move: undone, the text where it was; redone, where it went.
                    ResultCase{"move", u"one two", {other(0, 4, u""), continued(3, 0, u" one")}, {0, 4}, {3, 4}}),
    [](const auto& info) { return info.param.name; });

TEST(UndoSteps, NothingToUndoOrRedoChangesNothing) {
    TextModel model;
    model.setText(u"ab");
    int changes = 0;
    model.setListener([&](const ModelChange&) { ++changes; });
    model.undo();
    model.redo();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(model.substr(0, 9), u"ab");
}

// --- The listener --------------------------------------------------------------------------

TEST(ModelListener, HearsEveryChangeOnceTheTextHoldsIt) {
    TextModel model;
    std::vector<ModelChange> heard;
    std::vector<Text> insertedTexts, removedTexts;
    Text mirror;
    model.setListener([&](const ModelChange& change) {
        heard.push_back(change);
        insertedTexts.emplace_back(change.inserted);
        removedTexts.emplace_back(change.removedHead);
        EXPECT_EQ(removedTexts.back(), change.whole ? mirror : mirror.substr(change.position, change.removed));
        if (change.whole) mirror = change.inserted;
        else mirror.replace(change.position, change.removed, change.inserted);
        EXPECT_EQ(model.substr(0, model.size()), mirror);
    });
    model.setText(u"ab\r\ncd");
    model.append(u"ef");
    model.replace(1, 2, u"X", EditKind::Other);
    model.replace(3, 0, u"", EditKind::Other);  // nothing: not heard
    model.undo();
    model.redo();

    ASSERT_EQ(heard.size(), 5u);
    EXPECT_TRUE(heard[0].whole);
    EXPECT_EQ(insertedTexts[0], u"ab\r\ncd");
    EXPECT_FALSE(heard[1].whole);
    EXPECT_EQ(heard[1].position, 6u);
    EXPECT_EQ(heard[1].removed, 0u);
    EXPECT_EQ(insertedTexts[1], u"ef");
    EXPECT_EQ(heard[2].position, 1u);
    EXPECT_EQ(heard[2].removed, 2u);
    EXPECT_EQ(insertedTexts[2], u"X");
    EXPECT_EQ(heard[3].position, 1u);  // the undo, as a change of its own
    EXPECT_EQ(heard[3].removed, 1u);
    EXPECT_EQ(insertedTexts[3], u"b\r");
    EXPECT_EQ(insertedTexts[4], u"X");
    EXPECT_EQ(removedTexts[2], u"b\r");
    EXPECT_EQ(removedTexts[3], u"X");
    EXPECT_EQ(removedTexts[4], u"b\r");
    EXPECT_EQ(mirror, u"aX\ncdef");
}

// What was removed is told by its first characters only: removing 50 MB copies a few KB.
TEST(ModelListener, IsToldTheStartOfALargeRemoval) {
    Text text(3 * ModelChange::kRemovedKept, u'a');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = char16_t(u'a' + i % 26);
    TextModel model;
    model.setText(text);
    model.replace(5000, 0, u"-", EditKind::Typing);  // the gap inside what is removed next
    text.insert(5000, u"-");
    std::vector<std::pair<std::size_t, Text>> heard;  // removed: how many, the text told
    model.setListener([&](const ModelChange& change) { heard.emplace_back(change.removed, Text(change.removedHead)); });
    model.replace(10, text.size() - 20, u"", EditKind::Other);
    model.undo();
    model.setText(u"novo");
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].first, text.size() - 20);
    EXPECT_EQ(heard[0].second, text.substr(10, ModelChange::kRemovedKept));
    EXPECT_EQ(heard[1].first, 0u);  // the undo only inserts
    EXPECT_EQ(heard[1].second, u"");
    EXPECT_EQ(heard[2].first, text.size());
    EXPECT_EQ(heard[2].second, text.substr(0, ModelChange::kRemovedKept));
}

// --- The buffer ----------------------------------------------------------------------------

TEST(ModelBuffer, SetTextKeepsTheStringsOwnCharacters) {
    Text text(100000, u'x');
    text.reserve(150000);
    const char16_t* characters = text.data();
    TextModel model;
    model.setText(std::move(text));
    EXPECT_EQ(model.contiguous().data(), characters);
    // The spare room is the gap: typing at the end needs no new buffer.
    model.replace(100000, 0, u"y", EditKind::Typing);
    EXPECT_EQ(model.contiguous().data(), characters);
}

// A large text set without spare room is given its gap then: the keystrokes after it never
// need a new buffer. The caret's place made ready for them splits the text there.
TEST(ModelBuffer, LargeTextSetWithoutRoomTakesItsGapAtOnce) {
    Text text(200000, u'x');
    text.shrink_to_fit();
    TextModel model;
    model.setText(std::move(text));
    const char16_t* buffer = model.contiguous().data();
    for (int i = 0; i < 1000; ++i) model.replace(100000 + std::size_t(i), 0, u"y", EditKind::Typing);
    EXPECT_EQ(model.contiguous().data(), buffer);

    model.prepareEditAt(150000);
    const auto [before, after] = model.pieces(0, model.size());
    EXPECT_EQ(before.size(), 150000u);
    EXPECT_EQ(Text(before) + Text(after), model.substr(0, model.size()));
    model.prepareEditAt(model.size() + 5);  // past the end: at the end
    EXPECT_EQ(model.pieces(0, model.size()).first.size(), model.size());
    EXPECT_NO_THROW(model.check());
}

TEST(ModelBuffer, ReadsAcrossTheGapAndInsertsPiecesOfItself) {
    TextModel model;
    model.setText(u"0123456789");
    model.replace(4, 0, u"ab", EditKind::Typing);  // the gap now follows "ab"
    const auto [first, second] = model.pieces(2, 6);
    EXPECT_EQ(Text(first) + Text(second), u"23ab45");
    char16_t copied[6];
    model.copyTo(2, 6, copied);
    EXPECT_EQ(Text(copied, 6), u"23ab45");
    EXPECT_EQ(model.substr(10, 100), u"89");
    EXPECT_EQ(model.substr(20, 1), u"");

    // A piece of the text pasted into it: the edit moves the characters it was read from.
    const std::u16string_view piece = model.pieces(0, 6).first;
    model.replace(1, 0, piece, EditKind::Other);
    EXPECT_EQ(model.contiguous(), u"00123ab123ab456789");
    model.append(model.contiguous().substr(0, 3));
    EXPECT_EQ(model.contiguous(), u"00123ab123ab456789001");
    EXPECT_NO_THROW(model.check());
}

// Growing far past any first buffer and editing back and forth moves the gap over the whole text.
TEST(ModelBuffer, GrowsAndMovesTheGapAnywhere) {
    TextModel model;
    Text expected;
    for (int i = 0; i < 2000; ++i) {
        const std::size_t at = std::size_t(i * 7919) % (expected.size() + 1);
        const Text piece = i % 3 == 0 ? u"\r\n" : u"abcdefghijklmnopqrstuvwxyz";
        model.replace(at, 0, piece, EditKind::Other);
        expected.insert(at, piece);
    }
    EXPECT_EQ(model.substr(0, model.size()), expected);
    EXPECT_EQ(model.lineCount(), lines(expected).size());
    EXPECT_NO_THROW(model.check());
    EXPECT_GE(model.memoryUsed(), expected.capacity() * sizeof(char16_t));
}

// --- The line index alone ------------------------------------------------------------------

// The index against a plain list of starts, over enough lines for many blocks, with edits that
// add and remove thousands of lines at once.
struct ReferenceStarts {
    std::vector<std::size_t> starts{0};
    std::size_t size = 0;

    void inserted(std::size_t p, std::size_t length, const std::vector<std::size_t>& added) {
        for (std::size_t& s : starts)
            if (s > p) s += length;
        starts.insert(starts.end(), added.begin(), added.end());
        std::sort(starts.begin(), starts.end());
        size += length;
    }
    void removed(std::size_t p, std::size_t length) {
        std::erase_if(starts, [&](std::size_t s) { return s > p && s <= p + length; });
        for (std::size_t& s : starts)
            if (s > p + length) s -= length;
        size -= length;
    }
    std::size_t lineAt(std::size_t position) const {
        return std::size_t(std::upper_bound(starts.begin(), starts.end(), position) - starts.begin()) - 1;
    }
};

void expectSame(const LineIndex& index, const ReferenceStarts& ref, std::mt19937& random) {
    ASSERT_EQ(index.count(), ref.starts.size());
    ASSERT_EQ(index.textSize(), ref.size);
    std::vector<std::size_t> starts;
    std::size_t end = 0, longest = 0;
    index.forEachLine(0, index.count(), 0, [&](std::size_t start, std::size_t length) {
        starts.push_back(start);
        end = start + length;
        longest = std::max(longest, length);
    });
    ASSERT_EQ(starts, ref.starts);
    EXPECT_EQ(end, ref.size);
    EXPECT_EQ(index.longestLength(), longest);
    for (int k = 0; k < 20; ++k) {
        const std::size_t line = random() % (ref.starts.size() + 1);
        EXPECT_EQ(index.start(line), line < ref.starts.size() ? ref.starts[line] : ref.size);
        const std::size_t position = random() % (ref.size + 2);
        EXPECT_EQ(index.lineAt(position), ref.lineAt(position)) << "position " << position;
    }
}

TEST(LineIndex, FollowsLargeEditsOverManyBlocks) {
    std::mt19937 random(7);
    LineIndex index;
    ReferenceStarts ref;
    for (std::size_t i = 1; i < 5000; ++i) ref.starts.push_back(ref.starts.back() + 1 + random() % 6);
    ref.size = ref.starts.back() + 3;
    index.assign(ref.starts, ref.size);
    expectSame(index, ref, random);

    for (int step = 0; step < 1500 && !HasFailure(); ++step) {
        const int op = int(random() % 10);
        if (op < 4) {
            const std::size_t p = random() % (ref.size + 1);
            const std::size_t length = random() % (op == 0 ? 3000 : 8);
            std::vector<std::size_t> added;
            for (std::size_t s = p + 1; s <= p + length; ++s)
                if (random() % 3 == 0 && !std::binary_search(ref.starts.begin(), ref.starts.end(), s)) added.push_back(s);
            index.inserted(p, length, added);
            ref.inserted(p, length, added);
        } else if (op < 7) {
            const std::size_t p = random() % (ref.size + 1);
            const std::size_t length = std::min(ref.size - p, std::size_t(random() % (op == 4 ? 6000 : 10)));
            index.removed(p, length);
            ref.removed(p, length);
        } else if (op < 8 && ref.starts.size() > 1) {
            const std::size_t at = ref.starts[1 + random() % (ref.starts.size() - 1)];
            index.eraseStart(at);
            std::erase(ref.starts, at);
        } else if (ref.size > 0) {
            const std::size_t at = 1 + random() % ref.size;
            if (std::binary_search(ref.starts.begin(), ref.starts.end(), at)) continue;
            index.insertStart(at);
            ref.inserted(at, 0, {at});
        }
        expectSame(index, ref, random);
    }
}

// check() is no empty promise: each invariant broken on purpose is named.
TEST(ModelCheck, FindsEveryInvariantBrokenOnPurpose) {
    const struct {
        const char* name;
        std::function<void(TextModel&)> breakIt;
        const char* named;
    } cases[] = {
        {"the gap", [](TextModel& m) { TextModelProbe::breakInvariant(m, TextModelProbe::Break::Gap); }, "gap"},
        {"the longest line", [](TextModel& m) { TextModelProbe::breakInvariant(m, TextModelProbe::Break::Longest); }, "longest line"},
        {"a block past its size", [](TextModel& m) { TextModelProbe::breakInvariant(m, TextModelProbe::Break::BlockTooLarge); }, "block 0 holds"},
        {"a block's sum", [](TextModel& m) { TextModelProbe::breakInvariant(m, TextModelProbe::Break::BlockSum); }, "wrong sum"},
        {"a block's longest line", [](TextModel& m) { TextModelProbe::breakInvariant(m, TextModelProbe::Break::BlockLongest); },
         "wrong longest line"},
        {"the tree over the blocks", [](TextModel& m) { TextModelProbe::breakInvariant(m, TextModelProbe::Break::TreeSum); }, "tree"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextModel model;
        std::u16string text;
        for (int i = 0; i < 2000; ++i) text += u"linha\r\n";  // several blocks
        model.setText(text);
        model.check();
        model.longestLine();  // known, so that check() compares it
        c.breakIt(model);
        try {
            model.check();
            ADD_FAILURE() << "check() found nothing";
        } catch (const std::logic_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
        }
    }
}

TEST(LineIndex, RefusesStartsThatCannotBe) {
    LineIndex index;
    EXPECT_THROW(index.assign({}, 3), std::invalid_argument);
    EXPECT_THROW(index.assign({1}, 3), std::invalid_argument);
    EXPECT_THROW(index.assign({0, 2, 2}, 3), std::invalid_argument);
    EXPECT_THROW(index.assign({0, 4}, 3), std::invalid_argument);
    index.assign({0, 2}, 3);
    EXPECT_THROW(index.inserted(1, 2, {1}), std::invalid_argument);  // not inside the insertion
    EXPECT_THROW(index.inserted(1, 2, {4}), std::invalid_argument);
    EXPECT_THROW(index.eraseStart(1), std::invalid_argument);
    EXPECT_THROW(index.insertStart(2), std::invalid_argument);
    EXPECT_THROW(index.removed(2, 2), std::out_of_range);
    EXPECT_EQ(index.count(), 2u);  // none of it changed the index
    EXPECT_EQ(index.start(1), 2u);
    EXPECT_EQ(index.textSize(), 3u);
}

// --- Random edits against a plain string ---------------------------------------------------

// The text as a plain string, and the undo steps as the texts before each step.
struct Reference {
    Text text;
    std::vector<Text> undo, redo;
    bool open = false;
    EditKind kind = EditKind::Other;
    std::size_t typedEnd = 0, deletedAt = 0;
    bool lastInsertedNothing = false;

    void edit(std::size_t p, std::size_t r, const Text& inserted, EditKind k) {
        if (r == 0 && inserted.empty()) return;
        const bool joins = open && !undo.empty() && k == kind &&
                           ((k == EditKind::Typing && r == 0 && p == typedEnd) ||
                            (k == EditKind::Deleting && inserted.empty() && lastInsertedNothing &&
                             (p + r == deletedAt || p == deletedAt)));
        if (!joins) undo.push_back(text);
        redo.clear();
        text.replace(p, r, inserted);
        open = k != EditKind::Other;
        kind = k;
        typedEnd = p + inserted.size();
        deletedAt = p;
        lastInsertedNothing = joins ? lastInsertedNothing : inserted.empty();
    }
    void program(Text t) {
        text = std::move(t);
        undo.clear();
        redo.clear();
        open = false;
    }
};

Text randomText(std::mt19937& random, std::size_t most) {
    static const Text pieces[] = {u"\r", u"\r", u"\r", u"\n", u"\n", u"\n", u"a", u"a", u"b", u"\U0001F600", u"\r\n"};
    Text t;
    for (std::size_t n = random() % (most + 1); n > 0; --n) t += pieces[random() % std::size(pieces)];
    return t;
}

// Many short lines: a text over several blocks of the index.
Text manyLines(std::mt19937& random) {
    Text t;
    for (std::size_t n = 600 + random() % 1500; n > 0; --n) t += randomText(random, 3) + u"\r\n";
    return t;
}

void randomRun(unsigned seed, int steps) {
    std::mt19937 random(seed);
    TextModel model;
    Reference ref;
    Text mirror;
    model.setListener([&](const ModelChange& change) {
        if (change.whole) mirror = change.inserted;
        else mirror.replace(change.position, change.removed, change.inserted);
    });
    std::size_t caret = 0;
    for (int step = 0; step < steps; ++step) {
        const std::size_t size = ref.text.size();
        const std::size_t near = std::min(caret, size);
        const std::size_t anywhere = random() % (size + 1);
        std::string did;
        switch (random() % 20) {
            case 0: case 1: case 2: case 3: {  // typing, mostly where the last typing ended
                const std::size_t at = random() % 4 ? near : anywhere;
                const Text t = randomText(random, 2);
                did = "type " + std::to_string(at) + " " + show(t);
                model.replace(at, 0, t, EditKind::Typing);
                ref.edit(at, 0, t, EditKind::Typing);
                caret = at + t.size();
                break;
            }
            case 4: {  // typing over a selection
                const std::size_t n = std::min<std::size_t>(random() % 4, size - anywhere);
                const Text t = randomText(random, 1);
                did = "type over " + std::to_string(anywhere) + "+" + std::to_string(n) + " " + show(t);
                model.replace(anywhere, n, t, EditKind::Typing);
                ref.edit(anywhere, n, t, EditKind::Typing);
                caret = anywhere + t.size();
                break;
            }
            case 5: case 6: case 7: {  // Backspace or Delete, mostly in a run
                const std::size_t at = random() % 4 ? near : anywhere;
                const std::size_t n = 1 + random() % 2;
                const bool back = random() % 2;
                const std::size_t from = back ? (at >= n ? at - n : 0) : at;
                const std::size_t r = std::min(n, size - from);
                did = std::string(back ? "backspace " : "delete ") + std::to_string(from) + "+" + std::to_string(r);
                model.replace(from, r, u"", EditKind::Deleting);
                ref.edit(from, r, u"", EditKind::Deleting);
                caret = from;
                break;
            }
            case 8: case 9: case 10: {  // paste, cut, drop
                const std::size_t n = std::min<std::size_t>(random() % 8, size - anywhere);
                const Text t = randomText(random, random() % 8 == 0 ? 200 : 6);
                did = "other " + std::to_string(anywhere) + "+" + std::to_string(n) + " " + show(t);
                model.replace(anywhere, n, t, EditKind::Other);
                ref.edit(anywhere, n, t, EditKind::Other);
                caret = anywhere + t.size();
                break;
            }
            case 11: case 12:
                did = "undo";
                ASSERT_EQ(model.canUndo(), !ref.undo.empty());
                if (!ref.undo.empty()) {
                    const UndoResult r = model.undo();
                    ref.redo.push_back(ref.text);
                    ref.text = ref.undo.back();
                    ref.undo.pop_back();
                    ASSERT_LE(r.position + r.length, ref.text.size());
                    caret = r.position + r.length;
                    ref.open = false;
                }
                break;
            case 13:
                did = "redo";
                ASSERT_EQ(model.canRedo(), !ref.redo.empty());
                if (!ref.redo.empty()) {
                    const UndoResult r = model.redo();
                    ref.undo.push_back(ref.text);
                    ref.text = ref.redo.back();
                    ref.redo.pop_back();
                    ASSERT_LE(r.position + r.length, ref.text.size());
                    caret = r.position + r.length;
                    ref.open = false;
                }
                break;
            case 14: case 15:
                did = "close";
                model.closeUndoStep();
                ref.open = false;
                caret = anywhere;
                break;
            case 16: {
                const Text t = randomText(random, 10);
                did = "append " + show(t);
                model.append(t);
                ref.program(ref.text + t);
                break;
            }
            case 17:
                if (size > 3000 || random() % 3) continue;
                did = "set many lines";
                ref.program(manyLines(random));
                model.setText(ref.text);
                break;
            case 18:
                if (random() % 4) continue;
                did = "set";
                ref.program(randomText(random, 30));
                model.setText(ref.text);
                break;
            default:
                did = "longest";
                EXPECT_EQ(model.longestLine(), longestOf(ref.text));
                break;
        }
        SCOPED_TRACE("step " + std::to_string(step) + ": " + did);
        ASSERT_NO_THROW(model.check());
        ASSERT_EQ(model.size(), ref.text.size());
        ASSERT_EQ(model.substr(0, model.size()), ref.text);
        ASSERT_EQ(mirror, ref.text);
        const std::vector<Line> all = lines(ref.text);
        ASSERT_EQ(model.lineCount(), all.size());
        for (int k = 0; k < 3; ++k) {
            const std::size_t line = random() % all.size();
            ASSERT_EQ(model.lineStart(line), all[line].start);
            ASSERT_EQ(model.lineEnd(line), all[line].start + all[line].length);
            const std::size_t position = random() % (ref.text.size() + 2);
            ASSERT_EQ(model.lineOf(position), lineOfChar(ref.text, position)) << "position " << position;
        }
    }
}

TEST(ModelRandomEdits, MatchAPlainString) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        randomRun(seed, 3000);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace quillmark::text
