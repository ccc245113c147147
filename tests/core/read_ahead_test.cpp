// SPDX-License-Identifier: GPL-3.0-or-later
// A file read ahead on another thread is taken only while it is provably the file that was
// read; the identity that proves it, from the platform layer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/file_identity.h"
#include "scratch_folder.h"
#include "storage/read_ahead.h"
#include "storage/read_ahead_p.h"

namespace quillmark {
namespace {
namespace fs = std::filesystem;
using platform::fileIdentity;

constexpr std::size_t kMax = 1 << 20;
constexpr std::chrono::nanoseconds kNoStep{0};  // the file counts as settled at once

// A time every file system and every way of setting it keeps exactly.
fs::file_time_type wholeSecond(fs::file_time_type time) {
    return std::chrono::floor<std::chrono::seconds>(time);
}

class FileIdentityTest : public testing::ScratchFolderTest {};

TEST_F(FileIdentityTest, IsTheSameForAnUnchangedFileAndThroughALink) {
    put(at("a"), "abc");
    const auto first = fileIdentity(at("a"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size, 3u);
    EXPECT_EQ(fileIdentity(at("a")), first);
    std::error_code ec;
    fs::create_symlink(at("a"), at("link"), ec);
    if (!ec) {
        EXPECT_EQ(fileIdentity(at("link")), first);
    }
}

TEST_F(FileIdentityTest, IsNothingForAMissingFile) { EXPECT_FALSE(fileIdentity(at("missing"))); }

// A file put in another's place with the same size and the same time of last write.
TEST_F(FileIdentityTest, TellsAReplacementOfTheSameSizeAndTimeApart) {
    put(at("a"), "old");
    const auto written = wholeSecond(fs::last_write_time(at("a")));
    fs::last_write_time(at("a"), written);
    const auto before = fileIdentity(at("a"));
    put(at("new"), "new");
    fs::last_write_time(at("new"), written);
    fs::rename(at("new"), at("a"));
    const auto after = fileIdentity(at("a"));
    ASSERT_TRUE(before && after);
    EXPECT_EQ(after->size, before->size);
    EXPECT_EQ(after->written, before->written);
    EXPECT_NE(after, before);
}

TEST_F(FileIdentityTest, TellsAnotherSizeApart) {
    put(at("a"), "abc");
    const auto before = fileIdentity(at("a"));
    put(at("a"), "abcd");
    EXPECT_NE(fileIdentity(at("a")), before);
}

class ReadAheadTest : public testing::ScratchFolderTest {};

TEST_F(ReadAheadTest, GivesTheTextOfAnUnchangedSettledFile) {
    put(at("h"), "a\r\nb");
    storage::ReadAhead ahead(at("h"), kMax, nullptr, kNoStep);
    EXPECT_TRUE(ahead.reads(at("h")));
    const auto text = ahead.take();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->decoded.text, u"a\r\nb");
}

TEST_F(ReadAheadTest, HandsOverTheTextAsTheReaderPreparedIt) {
    put(at("h"), "a\nb");
    storage::ReadAhead ahead(
        at("h"), kMax, [](storage::DecodedText& read) { read.text += u"!"; }, kNoStep);
    const auto text = ahead.take();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->decoded.text, u"a\nb!");
}

// The identity the journal gets is that of the text handed over, as prepared; none unasked.
TEST_F(ReadAheadTest, IdentifiesTheTextAsHandedOverWhenAsked) {
    put(at("h"), "a\nb");
    const auto prepare = [](storage::DecodedText& read) { read.text += u"!"; };
    storage::ReadAhead asked(at("h"), kMax, prepare, kNoStep, storage::ReadAhead::Identify::Yes);
    const auto read = asked.take();
    ASSERT_TRUE(read && read->identity);
    EXPECT_EQ(*read->identity, storage::journal::identify(u"a\nb!"));
    storage::ReadAhead unasked(at("h"), kMax, prepare, kNoStep);
    const auto plain = unasked.take();
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->identity);
}

TEST_F(ReadAheadTest, GivesNothingForAMissingFile) {
    storage::ReadAhead ahead(at("missing"), kMax, nullptr, kNoStep);
    EXPECT_FALSE(ahead.take());
}

// What was read may be the old file; the new one has the same size and time of last write.
TEST_F(ReadAheadTest, GivesNothingWhenTheFileWasReplacedByOneOfTheSameSizeAndTime) {
    put(at("h"), "old");
    const auto written = wholeSecond(fs::last_write_time(at("h")));
    fs::last_write_time(at("h"), written);
    storage::ReadAhead ahead(at("h"), kMax, nullptr, kNoStep);
    storage::ReadAheadProbe::wait(ahead);
    put(at("new"), "new");
    fs::last_write_time(at("new"), written);
    fs::rename(at("new"), at("h"));
    EXPECT_FALSE(ahead.take());
}

// Rewritten in place within the file system's time step: its identity may not show it, so a
// file changed that recently is never taken.
TEST_F(ReadAheadTest, GivesNothingForAFileChangedWithinTheLastTimeStep) {
    put(at("h"), "old");
    const auto written = fs::last_write_time(at("h"));
    storage::ReadAhead ahead(at("h"), kMax);
    storage::ReadAheadProbe::wait(ahead);
    put(at("h"), "new");
    fs::last_write_time(at("h"), written);
    EXPECT_FALSE(ahead.take());
}

TEST_F(ReadAheadTest, GivesNothingForAFileThatGrew) {
    put(at("h"), "abc");
    storage::ReadAhead ahead(at("h"), kMax, nullptr, kNoStep);
    storage::ReadAheadProbe::wait(ahead);
    put(at("h"), "abcd");
    EXPECT_FALSE(ahead.take());
}

}  // namespace
}  // namespace quillmark
