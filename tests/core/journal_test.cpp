// SPDX-License-Identifier: GPL-3.0-or-later
// The recovery journal: what its bytes replay to, cut short or damaged, and what the journal set
// writes to its files.
#include "storage/journal.h"
#include "storage/journal_p.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/append_file.h"
#include "platform/platform.h"
#include "scratch_folder.h"

namespace quillmark::storage::journal {
namespace {

using Text = std::u16string;

// A journal made record by record, with the text after each record.
struct Built {
    std::string bytes;
    std::vector<std::size_t> ends;  // the journal's size after each record
    std::vector<Text> texts;        // the text after each record
};

Built build(const Text& stored, const std::vector<Change>& changes) {
    Built out{header(identify(stored)), {}, {}};
    Text text = stored;
    std::uint64_t number = 1;
    for (const Change& change : changes) {
        out.bytes += record(number++, change);
        if (change.whole)
            text = change.inserted;
        else if (!change.saved)
            text.replace(change.position, change.removed, change.inserted);
        out.ends.push_back(out.bytes.size());
        out.texts.push_back(text);
    }
    return out;
}

// Lone CR and LF, a CR CR LF, a surrogate pair, and a whole text in the middle.
const Text kStored = u"ab\r\ncd";
const std::vector<Change> kChanges = {
    {2, 0, u"\r", false},
    {0, 1, u"x\U0001F600y", false},
    {0, 0, u"novo\ntexto\r\r\n", true},
    {4, 1, u"", false},
    {12, 0, u"\U00010348\r\n", false},
};

TEST(Journal, ReplaysEveryCompleteRecordOfAJournalCutAtAnyByte) {
    const Built journal = build(kStored, kChanges);
    for (std::size_t cut = 0; cut <= journal.bytes.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const Replay replayed = replay(std::string_view(journal.bytes).substr(0, cut), &kStored);
        if (cut < kHeaderSize) {
            EXPECT_EQ(replayed.header, Replay::Header::Damaged);
            EXPECT_FALSE(replayed.text);
            continue;
        }
        std::size_t complete = 0;
        while (complete < journal.ends.size() && journal.ends[complete] <= cut) ++complete;
        ASSERT_TRUE(replayed.text);
        EXPECT_TRUE(replayed.baseMatched);
        EXPECT_FALSE(replayed.damaged);  // a torn end is normal
        EXPECT_EQ(replayed.records, complete);
        EXPECT_EQ(*replayed.text, complete == 0 ? kStored : journal.texts[complete - 1]);
    }
}

TEST(Journal, AFlippedBitStopsTheReplayBeforeItsRecord) {
    const Built journal = build(kStored, kChanges);
    for (std::size_t bit = 0; bit < journal.bytes.size() * 8; ++bit) {
        SCOPED_TRACE("bit " + std::to_string(bit));
        std::string bytes = journal.bytes;
        bytes[bit / 8] = char(bytes[bit / 8] ^ (1 << (bit % 8)));
        const Replay replayed = replay(bytes, &kStored);
        if (bit / 8 < kHeaderSize) {
            // The header's own hash, or a base that is not the stored text: nothing is replayed
            // onto the stored text.
            EXPECT_FALSE(replayed.header == Replay::Header::Valid && replayed.baseMatched);
            continue;
        }
        std::size_t broken = 0;
        while (journal.ends[broken] <= bit / 8) ++broken;
        EXPECT_EQ(replayed.records, broken);
        ASSERT_TRUE(replayed.text);
        EXPECT_EQ(*replayed.text, broken == 0 ? kStored : journal.texts[broken - 1]);
        // The last record damaged looks like a journal cut short, or like damage: either way
        // nothing after it is trusted.
        if (broken + 1 < journal.ends.size()) {
            EXPECT_TRUE(replayed.damaged);
        }
    }
}

TEST(Journal, AStoredTextChangedSinceReplaysOnlyFromAWholeText) {
    struct Case {
        const char* name;
        std::vector<Change> changes;
        std::optional<Text> expected;
    };
    const std::vector<Case> cases = {
        {"deltas only: nothing to start from", {{0, 0, u"x", false}}, std::nullopt},
        {"a whole text, then deltas", {{0, 0, u"x", false}, {0, 0, u"inteiro", true}, {7, 0, u"!", false}},
         Text(u"inteiro!")},
    };
    const Text changedByAnother = u"outro programa";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Built journal = build(kStored, c.changes);
        const Replay replayed = replay(journal.bytes, &changedByAnother);
        EXPECT_EQ(replayed.header, Replay::Header::Valid);
        EXPECT_FALSE(replayed.baseMatched);
        EXPECT_EQ(replayed.base, identify(kStored));
        EXPECT_EQ(replayed.text, c.expected);
        // And the same without any stored text (an area that could not be read).
        EXPECT_EQ(replay(journal.bytes, nullptr).text, c.expected);
    }
}

TEST(Journal, ARecordOutsideTheTextEndsTheReplay) {
    const Built journal = build(u"abc", {{1, 1, u"X", false}, {2, 0, u"Y", false}});
    // Recorded against a three-character text, replayed onto a text of the same identity is
    // impossible; against a forged header it must stop rather than read outside the text.
    std::string forged = header(identify(u"")) + journal.bytes.substr(kHeaderSize);
    const Text empty;
    const Replay replayed = replay(forged, &empty);
    EXPECT_TRUE(replayed.baseMatched);
    EXPECT_EQ(replayed.records, 0u);
    EXPECT_TRUE(replayed.damaged);
    EXPECT_EQ(replayed.text, Text());
}

TEST(Journal, ARemovalPastTheTextsEndEndsTheReplay) {
    // Starts inside the text and ends past it, by less than the text is long.
    const Built journal = build(u"abc", {{1, 1, u"", false}, {1, 2, u"", false}, {0, 0, u"x", false}});
    const Text stored = u"abc";
    const Replay replayed = replay(journal.bytes, &stored);
    EXPECT_EQ(replayed.records, 1u);
    EXPECT_TRUE(replayed.damaged);
    EXPECT_EQ(replayed.text, Text(u"ac"));
}

TEST(Journal, ARecordNumberedOutOfTurnEndsTheReplay) {
    const Text stored = u"ab";
    const std::string first = record(1, {2, 0, u"X", false});
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"a record written twice", header(identify(stored)) + first + first + record(2, {3, 0, u"Y", false})},
        {"a record left out", header(identify(stored)) + first + record(3, {3, 0, u"Y", false})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Replay replayed = replay(c.bytes, &stored);
        EXPECT_EQ(replayed.records, 1u);
        EXPECT_EQ(replayed.text, Text(u"abX"));
    }
}

TEST(Journal, OnlyALastSaveMarkSaysWhatWasBeingWritten) {
    Change mark;
    mark.saved = true;
    mark.savedAs = identify(u"abX");
    const Built marked = build(u"ab", {{2, 0, u"X", false}, mark});
    const Replay replayed = replay(marked.bytes, nullptr);
    EXPECT_EQ(replayed.savedAs, identify(u"abX"));
    // The mark changes nothing in the text it ends.
    const Text stored = u"ab";
    EXPECT_EQ(replay(marked.bytes, &stored).text, Text(u"abX"));

    // Typed after a write that failed: the mark is history.
    const Built typedAfter = build(u"ab", {{2, 0, u"X", false}, mark, {3, 0, u"Y", false}});
    EXPECT_FALSE(replay(typedAfter.bytes, nullptr).savedAs);
    EXPECT_EQ(replay(typedAfter.bytes, &stored).text, Text(u"abXY"));
}

// Records are kept until they outgrow their text twice over and 64 KiB: then the journal is
// written again as the text whole.
TEST(Journal, AJournalIsWrittenWholeAgainOnceItsRecordsOutgrowTheTextTwice) {
    for (const std::size_t length : {std::size_t{0}, std::size_t{1000}, std::size_t{1} << 20}) {
        SCOPED_TRACE(length);
        const std::uint64_t bound = 2 * std::uint64_t(length) + 64 * 1024;
        EXPECT_FALSE(JournalSet::needsCheckpoint(bound, length));
        EXPECT_TRUE(JournalSet::needsCheckpoint(bound + 1, length));
    }
}

TEST(Journal, IdentityTellsTextsApart) {
    EXPECT_EQ(identify(u"a\r\nb"), identify(u"a\r\nb"));
    EXPECT_NE(identify(u"a\r\nb"), identify(u"a\n\rb"));
    EXPECT_NE(identify(u""), identify(std::u16string(1, u'\0')));
    EXPECT_NE(identify(u"abcdefgh"), identify(u"abcdefgi"));
}

// --- The journal set, writing real files --------------------------------------------------

class JournalSetTest : public testing::ScratchFolderTest {
protected:
    inline static const JournalSet::Timing kSlow{std::chrono::hours(1), std::chrono::hours(1)};
    Replay replayFile(const JournalSet& set, int id, const Text& stored) const {
        return replay(bytesOf(set.path(id)), &stored);
    }
};

TEST_F(JournalSetTest, RandomEditsReplayToTheText) {
    std::mt19937 random(20261215);
    const std::vector<Text> pieces = {u"a", u"\r", u"\n", u"\r\n", u"\r\r\n", u"\U0001F600", u"ção",
                                      Text(3000, u'z'), u"\U00010348x"};
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const Text stored = round % 2 ? Text(u"a\r\nb") : Text(300000, u'q');  // small and large
        JournalSet set(dir_, kSlow);
        const int id = set.add("1.nfl.journal");
        set.restart(id, identify(stored));
        Text text = stored;
        std::size_t longest = text.size();
        for (int step = 0; step < 200; ++step, longest = std::max(longest, text.size())) {
            const int kind = int(random() % 20);
            if (kind == 0) {
                text = pieces[random() % pieces.size()] + pieces[random() % pieces.size()];
                set.replaced(id, text);
                continue;
            }
            const std::size_t position = random() % (text.size() + 1);
            const std::size_t removed = std::min<std::size_t>(random() % 4 == 0 ? random() % 5000 : random() % 3,
                                                              text.size() - position);
            const Text inserted = random() % 3 == 0 ? Text() : pieces[random() % pieces.size()];
            text.replace(position, removed, inserted);
            set.change(id, position, removed, inserted, text);
            if (step % 50 == 49) set.flush();  // appends to a file already there, too
        }
        set.flush();
        const Replay replayed = replayFile(set, id, stored);
        EXPECT_FALSE(replayed.damaged);
        ASSERT_TRUE(replayed.text);
        EXPECT_TRUE(*replayed.text == text);
        // A journal never grows far past its text: a whole text, then records up to the text's size.
        EXPECT_LE(std::filesystem::file_size(set.path(id)),
                  longest * 2 * 2 + 64 * 1024 + kHeaderSize + 2 * kRecordOverhead + 2 * 5000 * 2);
    }
}

TEST_F(JournalSetTest, RestartsRemoveOrRewriteTheFile) {
    JournalSet set(dir_, kSlow);
    const int id = set.add("bkp_conversor.txt.journal");
    const Text stored = u"gravado";

    set.change(id, 0, 0, u"x", u"xgravado");  // before the first restart: not recorded
    set.flush();
    EXPECT_FALSE(std::filesystem::exists(set.path(id)));

    set.restart(id, identify(stored));
    set.change(id, 7, 0, u"!", u"gravado!");
    set.flush();
    EXPECT_EQ(replayFile(set, id, stored).text, Text(u"gravado!"));

    // Saved: nothing left to keep.
    set.restart(id, identify(u"gravado!"));
    set.flush();
    EXPECT_FALSE(std::filesystem::exists(set.path(id)));

    // Saved, but the area holds another text (the editor's, say): that text, whole.
    set.restart(id, identify(u"gravado!"), u"no editor");
    set.flush();
    const Replay replayed = replayFile(set, id, u"gravado!");
    EXPECT_TRUE(replayed.baseMatched);
    EXPECT_EQ(replayed.text, Text(u"no editor"));
}

TEST_F(JournalSetTest, AJournalThatCannotBeWrittenIsReportedAndWrittenWholeOnceItCan) {
    JournalSet set(at("gone") / "recuperacao", kSlow);  // a folder whose parent is missing
    int heard = 0;
    set.setListener([&heard] { ++heard; });
    const int id = set.add("3.nfl.journal");
    set.restart(id, identify(u""));
    set.change(id, 0, 0, u"a", u"a");
    set.flush();
    const std::vector<std::string> failures = set.takeFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("3.nfl.journal"), std::string::npos) << failures[0];
    ASSERT_EQ(set.troubles().size(), 1u);
    EXPECT_EQ(set.troubles()[0].journal, id);
    EXPECT_EQ(set.wantingText(), std::vector<int>{id});
    EXPECT_EQ(heard, 1);

    std::filesystem::create_directory(at("gone"));
    set.change(id, 1, 0, u"b", u"ab");  // taken whole: what failed may be half there
    set.flush();
    EXPECT_TRUE(set.takeFailures().empty());
    EXPECT_TRUE(set.troubles().empty());
    EXPECT_TRUE(set.wantingText().empty());
    EXPECT_EQ(heard, 2);
    const Replay replayed = replay(bytesOf(set.path(id)), nullptr);
    EXPECT_EQ(replayed.text, Text(u"ab"));
    EXPECT_EQ(replayed.records, 1u);  // one whole text
}

// Whatever stands at the journal's name or the folder's, other than what the set made, is moved
// aside with its bytes and never written through: a link to a file elsewhere leaves that file
// as it was.
TEST_F(JournalSetTest, WhatStandsInAJournalsPlaceIsMovedAsideNeverWrittenThrough) {
    put(at("elsewhere"), "outside");
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& folder)> make;
        std::filesystem::path aside;  // below dir_
    };
    const std::vector<Case> cases = {
        {"a file in place of the folder", [](const auto& folder) { put(folder, "not a folder"); },
         "recuperacao.danificado-20260309-090503"},
        {"a link in place of the folder",
         [this](const auto& folder) {
             std::filesystem::create_directory(at("other"));
             std::filesystem::create_directory_symlink(at("other"), folder);
         },
         "recuperacao.danificado-20260309-090503"},
        {"a link at the journal's name",
         [this](const auto& folder) {
             std::filesystem::create_directory(folder);
             std::filesystem::create_symlink(at("elsewhere"), folder / "3.nfl.journal");
         },
         "recuperacao/3.nfl.journal.danificado-20260309-090503"},
        {"a folder at the journal's name",
         [](const auto& folder) { std::filesystem::create_directories(folder / "3.nfl.journal"); },
         "recuperacao/3.nfl.journal.danificado-20260309-090503"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef _WIN32
        // Links need a right that Windows gives administrators alone.
        if (std::string_view(c.name).find("link") != std::string_view::npos) continue;
#endif
        const std::filesystem::path folder = at("recuperacao");
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(at("other"));
        std::filesystem::remove_all(at("recuperacao.danificado-20260309-090503"));
        c.make(folder);
        JournalSet set(folder, kSlow, [] { return std::string("20260309-090503"); });
        const int id = set.add("3.nfl.journal");
        set.restart(id, identify(u""));
        set.change(id, 0, 0, u"a", u"a");
        set.flush();
        EXPECT_TRUE(set.takeFailures().empty());
        EXPECT_EQ(replay(bytesOf(set.path(id)), nullptr).text, Text(u"a"));
        EXPECT_EQ(std::filesystem::symlink_status(folder).type(), std::filesystem::file_type::directory);
        EXPECT_NE(std::filesystem::symlink_status(dir_ / c.aside).type(), std::filesystem::file_type::not_found);
        EXPECT_EQ(bytesOf(at("elsewhere")), "outside");
        EXPECT_TRUE(!std::filesystem::exists(at("other")) || std::filesystem::is_empty(at("other")));
    }
}

// A journal removed, or put aside for another file, while the program runs is noticed at the
// next write: the set asks for the text whole and writes it at the name.
TEST_F(JournalSetTest, AJournalRemovedMidRunIsWrittenAgainWhole) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows lets no other program remove a journal while it is open";
#endif
    JournalSet set(at("recuperacao"), kSlow);
    const int id = set.add("3.nfl.journal");
    set.restart(id, identify(Text(300000, u'q')));  // large: its records alone say nothing whole
    set.change(id, 0, 0, u"a", 300001, [] { return Text(u"a") + Text(300000, u'q'); });
    set.flush();
    std::filesystem::remove(set.path(id));
    set.change(id, 1, 0, u"b", 300002, [] { return Text(u"ab") + Text(300000, u'q'); });
    set.flush();
    EXPECT_EQ(set.wantingText(), std::vector<int>{id});
    set.replaced(id, Text(u"ab") + Text(300000, u'q'));
    set.flush();
    EXPECT_TRUE(set.wantingText().empty());
    const Text stored(300000, u'q');
    EXPECT_EQ(replay(bytesOf(set.path(id)), &stored).text, Text(u"ab") + Text(300000, u'q'));
}

// The deadlines by a clock of the test's own: a write at most `write` after the first change
// queued, a sync `sync` after the write that left the file unsynced; later changes and writes
// put neither off, so that steady typing is written and synced all the same.
TEST_F(JournalSetTest, WritesAndSyncsComeByTheirDeadlinesWhateverFollows) {
    using namespace std::chrono_literals;
    std::atomic<std::int64_t> ms{0};
    const JournalSet::Timing timing{250ms, 750ms, [&ms] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms.load())); }};
    JournalSet set(dir_, timing);
    const int id = set.add("1.nfl.journal");
    const Text stored(300000, u'q');  // large: its first change is a record, not the text whole
    set.restart(id, identify(stored));
    Text text = stored;
    const auto type = [&](char16_t c) {
        const std::size_t at = text.size();
        text.push_back(c);
        set.change(id, at, 0, Text(1, c), text.size(), [&text] { return std::u16string_view(text); });
    };
    const auto at = [&](std::int64_t when) {
        ms = when;
        set.tick();
    };
    const auto written = [&] {
        return std::filesystem::exists(set.path(id)) ? replay(bytesOf(set.path(id)), &stored).text : std::nullopt;
    };
    at(0);  // a journal left from before goes at once
    type(u'a');
    at(0);
    EXPECT_FALSE(written());
    at(200);
    type(u'b');  // typing goes on: the write stays due at 250
    at(249);
    EXPECT_FALSE(written());
    at(250);
    EXPECT_TRUE(written() == text);
    EXPECT_EQ(JournalSetProbe::syncs(set), 0u);
    // That first write made the file whole, synced; the records after it are synced a sync
    // delay after the first of them, whatever is written meanwhile.
    at(350);
    type(u'c');
    at(600);  // appended: synced at 1350
    EXPECT_TRUE(written() == text);
    at(700);
    type(u'd');
    at(950);  // appended too, not putting the sync off
    EXPECT_TRUE(written() == text);
    at(1349);
    EXPECT_EQ(JournalSetProbe::syncs(set), 0u);
    at(1350);
    EXPECT_EQ(JournalSetProbe::syncs(set), 1u);
}

// A journal read from its file in pieces gives what its bytes give, cut anywhere.
TEST_F(JournalSetTest, AJournalFileReplaysAsItsBytesDo) {
    const Built journal = build(kStored, kChanges);
    for (const std::size_t cut : {std::size_t{0}, kHeaderSize, journal.ends[1] - 3, journal.ends[2], journal.bytes.size()}) {
        SCOPED_TRACE(cut);
        put(at("j"), journal.bytes.substr(0, cut));
        const Replay fromFile = ::quillmark::storage::journal::replayFile(at("j"), 1 << 20, nullptr);
        const Replay fromBytes = replay(std::string_view(journal.bytes).substr(0, cut), nullptr);
        EXPECT_EQ(fromFile.header, fromBytes.header);
        EXPECT_EQ(fromFile.records, fromBytes.records);
        EXPECT_EQ(fromFile.text, fromBytes.text);
        const std::u16string_view stored(kStored);
        EXPECT_EQ(::quillmark::storage::journal::replayFile(at("j"), 1 << 20, &stored).text, replay(std::string_view(journal.bytes).substr(0, cut), &stored).text);
    }
}

TEST_F(JournalSetTest, EndingTheSetWritesWhatIsQueued) {
    std::filesystem::path path;
    {
        JournalSet set(dir_, kSlow);
        const int id = set.add("hist.nfl.journal");
        path = set.path(id);
        set.restart(id, identify(u"h"));
        set.change(id, 1, 0, u"\r\n", u"h\r\n");
    }
    EXPECT_EQ(replay(bytesOf(path), nullptr).text, Text(u"h\r\n"));
}

}  // namespace
}  // namespace quillmark::storage::journal

namespace quillmark::platform {
namespace {

class AppendFileTest : public testing::ScratchFolderTest {};

// A journal is opened again by its name after it is written: a file removed meanwhile must not
// come back empty, or what follows would be kept without its header.
TEST_F(AppendFileTest, OpeningNeverMakesAFile) {
    EXPECT_THROW(AppendFile{at("missing.journal")}, SystemError);
    EXPECT_FALSE(std::filesystem::exists(at("missing.journal")));
    replaceJournal(at("there.journal"), [](ByteSink& sink) { sink.write("header"); });
    AppendFile file(at("there.journal"));
    EXPECT_EQ(file.size(), 6u);
    file.append("+record");
    file.close();
    EXPECT_EQ(bytesOf(at("there.journal")), "header+record");
}

}  // namespace
}  // namespace quillmark::platform
