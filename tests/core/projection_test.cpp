// The projection of a content into Qt's document and back, and the reconciliation of a change
// of the document, case by case.
#include "textarea/projection.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillmark::projection {
namespace {

// One row of the projection table: a content, the view it must give, and whether Qt's own reading
// would give that view.
struct ProjectCase {
    const char* name;
    friend void PrintTo(const ProjectCase& c, std::ostream* os) { *os << c.name; }
    std::u16string content;
    std::u16string view;
    bool asItIs;  // what Qt's plain-text reading makes of the content is the view already
};

class Project : public testing::TestWithParam<ProjectCase> {};

// The two functions are checked on the same row because they must agree: showsAsItIs may say true
// only where plain reading gives what project gives.
TEST_P(Project, ShowsEachCharacterAsTheTableSays) {
    EXPECT_EQ(project(GetParam().content), GetParam().view);
    EXPECT_EQ(showsAsItIs(GetParam().content), GetParam().asItIs);
}

// CR LF becomes one U+2029, and a CR pairs only with an LF right after it, so CR CR LF is a lone
// CR and then a break. Characters that would act as breaks get placeholders U+FFF2 to U+FFF5.
// Content that already holds U+FFF0 to U+FFF8 shows as U+FFFD, so it cannot be mistaken for a
// placeholder on the way back.
INSTANTIATE_TEST_SUITE_P(
    Cases, Project,
    testing::Values(ProjectCase{"empty", u"", u"", true},
                    ProjectCase{"plain", u"abc é\t", u"abc é\t", true},
                    ProjectCase{"crLfIsABlockBreak", u"a\r\nb", u"a\u2029b", true},
                    ProjectCase{"loneCr", u"a\rb", u"a\uFFF0b", false},
                    ProjectCase{"loneLf", u"a\nb", u"a\uFFF1b", false},
                    ProjectCase{"crCrLf", u"\r\r\n", u"\uFFF0\u2029", false},
                    ProjectCase{"lfCr", u"\n\r", u"\uFFF1\uFFF0", false},
                    ProjectCase{"breakLikeCharacters", u"\u2028\u2029\uFDD0\uFDD1", u"\uFFF2\uFFF3\uFFF4\uFFF5", false},
                    ProjectCase{"placeholderRange", u"\uFFF0\uFFF5\uFFF8", u"\uFFFD\uFFFD\uFFFD", false},
                    ProjectCase{"pastThePlaceholders", u"\uFFF9\uFFFD\uFDCF\uFDD2", u"\uFFF9\uFFFD\uFDCF\uFDD2", true},
                    ProjectCase{"surrogatePair", u"\U0001F600", u"\U0001F600", true}),
    [](const auto& info) { return info.param.name; });

// A U+FFFD of the content itself comes back. U+FFF7 does not, since its view is the same U+FFFD:
// the view alone cannot tell which it was.
TEST(ContentOf, UndoesTheProjectionButForTheReplacementCharacter) {
    const std::u16string content = u"a\r\n\r\r\nb\nc\u2028\u2029\uFDD0\uFDD1\uFFFD";
    EXPECT_EQ(contentOf(project(content)), content);
    EXPECT_EQ(contentOf(project(u"\uFFF7")), u"\uFFFD");
    EXPECT_EQ(contentOf(u"\uFFF6\uFFF7\uFFF8"), u"\uFFF6\uFFF7\uFFF8");  // no placeholder of ours
}

// "ab" CR LF "c" CR CR LF: block 0 = "ab" at 0, block 1 = "c" U+FFF0 at 3, block 2 = "" at 6.
TEST(ViewPosition, MapsIndexesAndSnapsOutOfABreak) {
    // The fields are block number, view position and length. Each earlier break takes two units in
    // the content and one in the view, so a block's content starts at position plus number: 3 + 1
    // = 4 and 6 + 2 = 8.
    const Block first{0, 0, 2}, second{1, 3, 2}, third{2, 6, 0};
    EXPECT_EQ(second.contentStart(), 4u);
    EXPECT_EQ(third.contentStart(), 8u);
    const std::size_t expected[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};  // 3: between CR and LF
    for (const auto& [index, position] : expected) EXPECT_EQ(viewPosition(index, first), position) << index;
    EXPECT_EQ(viewPosition(4, second), 3u);
    EXPECT_EQ(viewPosition(5, second), 4u);  // the lone CR
    EXPECT_EQ(viewPosition(6, second), 5u);  // the break's CR: the end of the block
    EXPECT_EQ(viewPosition(7, second), 6u);  // between the CR and the LF
    EXPECT_EQ(viewPosition(8, third), 6u);
    EXPECT_EQ(contentIndex(6, 2), 8u);
}

// The change ends at 3 + 2 = 5, one past the view's end at 4, so one is taken off added and off
// removed alike. The second change ends at 3 and is left alone.
TEST(ClippedTo, DropsTheFinalParagraphMark) {
    const ViewChange change = clippedTo({3, 1, 2}, 4);  // Qt counted the mark after position 4
    EXPECT_EQ(change.position, 3);
    EXPECT_EQ(change.added, 1);
    EXPECT_EQ(change.removed, 0);
    const ViewChange inside = clippedTo({1, 2, 2}, 4);
    EXPECT_EQ(inside.removed, 2);
    EXPECT_EQ(inside.added, 2);
}

// One change of the view "a" U+2029 "b" U+FFF0 "c" (content "a" CR LF "b" CR "c").
struct ReconcileCase {
    const char* name;
    friend void PrintTo(const ReconcileCase& c, std::ostream* os) { *os << c.name; }
    ViewChange change;
    std::u16string viewAfter;
    Reconciled result;
    // Left empty for a Mismatch, where the content is not compared.
    std::u16string content;  // after the change
};

class Reconcile : public testing::TestWithParam<ReconcileCase> {};

// Counts the breaks before a position, which is the number of its block. The clamp keeps the
// iterators inside the view for a position of -1 or one past the end.
int blockAt(std::u16string_view view, int position) {
    position = std::clamp(position, 0, int(view.size()));
    return int(std::count(view.begin(), view.begin() + position, u'\u2029'));
}

// Builds from the two views the figures the document would report, then lets reconcile edit
// content and shown in place. A view with n breaks has n + 1 blocks, hence the + 1 on the counts.
TEST_P(Reconcile, FollowsTheView) {
    const std::u16string before = u"a\u2029b\uFFF0c";
    const ReconcileCase& c = GetParam();
    std::u16string content = u"a\r\nb\rc";
    std::size_t shown = content.size();
    ViewAfter view;
    view.length = int(c.viewAfter.size());
    view.blocksBefore = blockAt(before, int(before.size())) + 1;
    view.blocks = blockAt(c.viewAfter, view.length) + 1;
    view.firstBlock = blockAt(c.viewAfter, c.change.position);
    view.lastBlock = blockAt(c.viewAfter, c.change.position + c.change.added);
    // Without the max, a position of -1 would turn into a huge offset and substr would throw
    // before reconcile could refuse it.
    const std::u16string_view added = std::u16string_view(c.viewAfter)
                                          .substr(std::size_t(std::max(c.change.position, 0)), std::size_t(c.change.added));
    EXPECT_EQ(reconcile(content, shown, c.change, view, added), c.result);
    if (c.result != Reconciled::Mismatch) {
        EXPECT_EQ(content, c.content);
        EXPECT_EQ(shown, content.size());
    }
}

// In replacingAcrossTheBreak the view loses three units and its blocks go from 2 to 1, so one of
// the three was a break: 3 + 1 = 4 content units, a CR LF b, give way to z. In
// moreBreaksGoneThanRemoved a block disappears though nothing was removed, which cannot be true of
// one change.
INSTANTIATE_TEST_SUITE_P(
    Cases, Reconcile,
    testing::Values(
        ReconcileCase{"typing", {1, 0, 1}, u"ax\u2029b\uFFF0c", Reconciled::Applied, u"ax\r\nb\rc"},
        ReconcileCase{"enter", {0, 0, 1}, u"\u2029a\u2029b\uFFF0c", Reconciled::Applied, u"\r\na\r\nb\rc"},
        ReconcileCase{"deletingABreak", {1, 1, 0}, u"ab\uFFF0c", Reconciled::Applied, u"ab\rc"},
        ReconcileCase{"deletingALoneCr", {3, 1, 0}, u"a\u2029bc", Reconciled::Applied, u"a\r\nbc"},
        ReconcileCase{"pastingPlaceholders", {5, 0, 2}, u"a\u2029b\uFFF0c\uFFF1\uFFF3", Reconciled::Applied,
                      u"a\r\nb\rc\n\u2029"},
        ReconcileCase{"replacingAcrossTheBreak", {0, 3, 1}, u"z\uFFF0c", Reconciled::Applied, u"z\rc"},
        ReconcileCase{"formatsOnly", {2, 2, 2}, u"a\u2029b\uFFF0c", Reconciled::Unchanged, u"a\r\nb\rc"},
        ReconcileCase{"moreBreaksGoneThanRemoved", {4, 0, 0}, u"ab\uFFF0c", Reconciled::Mismatch, u""},
        ReconcileCase{"negativePosition", {-1, 0, 0}, u"a\u2029b\uFFF0c", Reconciled::Mismatch, u""}),
    [](const auto& info) { return info.param.name; });

// The added text must be compared with the projection of the content, not with the content.
// Written back as typed text, it would turn U+FFF7 into U+FFFD for a mere change of format.
TEST(Reconcile, AChangeOfFormatsKeepsWhatShowsAsReplacement) {
    std::u16string content = u"x\uFFF7y";  // U+FFF7 shows as U+FFFD
    std::size_t shown = content.size();
    ViewAfter view{3, 1, 1, 0, 0};
    EXPECT_EQ(reconcile(content, shown, {0, 3, 3}, view, u"x\uFFFDy"), Reconciled::Unchanged);
    EXPECT_EQ(content, u"x\uFFF7y");
}

// Only the first shown units of the content are in the view. Deleting the break takes CR and LF,
// so shown falls from 3 to 1 and the rest stays. Removing five more is then refused, although the
// content is long enough, because they would come out of text the view does not show.
TEST(Reconcile, AChangePastWhatTheViewShowsIsAMismatch) {
    std::u16string content = u"a\r\nrest not shown";
    std::size_t shown = 3;  // the view: "a" U+2029 and an empty last block
    ViewAfter view{1, 2, 1, 0, 0};
    EXPECT_EQ(reconcile(content, shown, {1, 1, 0}, view, u""), Reconciled::Applied);
    EXPECT_EQ(content, u"arest not shown");
    EXPECT_EQ(shown, 1u);
    ViewAfter beyond{1, 1, 1, 0, 0};
    EXPECT_EQ(reconcile(content, shown, {1, 5, 0}, beyond, u""), Reconciled::Mismatch);
}

// The range runs from position - 1 to position + added + 1, held within 0 and the view's length:
// {0, 0, 2} gives 0 to 3, and {3, 1, 2} gives 2 to 5 instead of 6.
TEST(RepairRange, TakesOneCharacterEitherSideWithinTheView) {
    EXPECT_EQ(repairRange({0, 0, 2}, 5).from, 0);
    EXPECT_EQ(repairRange({0, 0, 2}, 5).to, 3);
    EXPECT_EQ(repairRange({3, 1, 2}, 5).from, 2);
    EXPECT_EQ(repairRange({3, 1, 2}, 5).to, 5);
}

}  // namespace
}  // namespace quillmark::projection
