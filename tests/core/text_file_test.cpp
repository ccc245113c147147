// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-file reads and safe writes in a scratch folder: exact bytes, exact messages, and the
// old file intact after every failure.
#include "storage/text_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <optional>

#include "scratch_folder.h"
#include "storage/errors.h"

namespace quillmark::storage {
namespace {
namespace fs = std::filesystem;

using TextFile = testing::ScratchFolderTest;

TEST_F(TextFile, WritesTheTextExactlyInTheAnsiCodePage) {
    writeTextFile(at("n.nfl"), u"a\r\nb");
    EXPECT_EQ(bytesOf(at("n.nfl")), "a\r\nb");
    writeTextFile(at("n.nfl"), u"é");
    EXPECT_EQ(bytesOf(at("n.nfl")), "\xE9");
    writeTextFile(at("n.nfl"), u"");
    EXPECT_EQ(bytesOf(at("n.nfl")), "");
    EXPECT_EQ(entries(), std::set<std::string>{"n.nfl"});
}

TEST_F(TextFile, ReadsBackWhatItWrote) {
    const std::u16string text = u"line\r\nação → ł \U0001F600";
    writeTextFile(at("t.txt"), text);
    EXPECT_EQ(readTextFile(at("t.txt")), text);
}

TEST_F(TextFile, ReadsAUtf8FileWithItsMark) {
    put(at("u.txt"), "\xEF\xBB\xBF\xC3\xA9");
    EXPECT_EQ(readTextFile(at("u.txt")), u"é");
}

// Files are read in pieces of 64 KiB: a character cut by a piece's end is still read whole,
// and a text that grows past the first piece is written byte for byte.
TEST_F(TextFile, LargeFilesComeBackByteForByte) {
    std::string utf8 = "\xEF\xBB\xBF";
    std::u16string text;
    for (int i = 0; utf8.size() < 300000; ++i) {
        utf8 += i % 7 == 0 ? "\xE2\x86\x92" : i % 5 == 0 ? "\xF0\x9F\x98\x80" : "linha \xC3\xA9\r\n";
        text += i % 7 == 0 ? u"→" : i % 5 == 0 ? u"\U0001F600" : u"linha é\r\n";
    }
    put(at("big.txt"), utf8);
    const DecodedText read = readTextFileChecked(at("big.txt"));
    EXPECT_EQ(read.text, text);
    EXPECT_TRUE(read.exact);
    writeTextFile(at("again.txt"), read.text);
    EXPECT_EQ(bytesOf(at("again.txt")), utf8);

    std::string ansi(200000, 'x');
    ansi += "\xE9";
    put(at("ansi.txt"), ansi);
    writeTextFile(at("ansi-again.txt"), readTextFile(at("ansi.txt")));
    EXPECT_EQ(bytesOf(at("ansi-again.txt")), ansi);
}

// The system's reasons, permissions, links and root as POSIX has them; the Windows counterparts
// are in tests/windows.
#ifndef _WIN32
TEST_F(TextFile, MissingFolderCannotBeCreated) {
    EXPECT_EQ(messageOf([&] { writeFile(at("nope/a.txt"), "x"); }),
              "Cannot create file \"" + at("nope/a.txt").string() + "\". No such file or directory");
    EXPECT_TRUE(entries().empty());
}

TEST_F(TextFile, ReadOnlyFileIsNotReplaced) {
    put(at("ro.txt"), "old");
    fs::permissions(at("ro.txt"), fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(messageOf([&] { writeFile(at("ro.txt"), "new"); }),
              "Cannot create file \"" + at("ro.txt").string() + "\". Permission denied");
    EXPECT_EQ(bytesOf(at("ro.txt")), "old");
    EXPECT_EQ(entries(), std::set<std::string>{"ro.txt"});
}

TEST_F(TextFile, FolderInPlaceOfTheFileIsNotReplaced) {
    fs::create_directory(at("d"));
    EXPECT_EQ(messageOf([&] { writeFile(at("d"), "x"); }),
              "Cannot create file \"" + at("d").string() + "\". Is a directory");
    EXPECT_TRUE(fs::is_directory(at("d")));
}

TEST_F(TextFile, FileInPlaceOfAFolderFails) {
    put(at("f"), "old");
    EXPECT_EQ(messageOf([&] { writeFile(at("f/a.txt"), "x"); }),
              "Cannot create file \"" + at("f/a.txt").string() + "\". Not a directory");
    EXPECT_EQ(bytesOf(at("f")), "old");
}

TEST_F(TextFile, SymbolicLinkStaysALink) {
    put(at("real.txt"), "old");
    fs::create_symlink("real.txt", at("link.txt"));
    writeFile(at("link.txt"), "new");
    EXPECT_TRUE(fs::is_symlink(at("link.txt")));
    EXPECT_EQ(bytesOf(at("real.txt")), "new");
    EXPECT_EQ(entries(), (std::set<std::string>{"link.txt", "real.txt"}));
}

TEST_F(TextFile, ReplacingKeepsTheFilesPermissions) {
    put(at("p.txt"), "old");
    fs::permissions(at("p.txt"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    writeFile(at("p.txt"), "new");
    EXPECT_EQ(fs::status(at("p.txt")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(TextFile, MissingFileCannotBeOpened) {
    EXPECT_EQ(messageOf([&] { readFile(at("missing.txt")); }),
              "Cannot open file \"" + at("missing.txt").string() + "\". No such file or directory");
}

TEST_F(TextFile, FolderCannotBeOpenedAsAFile) {
    fs::create_directory(at("d"));
    EXPECT_EQ(messageOf([&] { readFile(at("d")); }),
              "Cannot open file \"" + at("d").string() + "\". Is a directory");
}

// A FIFO would block a reader until a writer came, and a device may never end: both are refused
// at once. The alarm ends the test instead of hanging it should the read ever block.
TEST_F(TextFile, OnlyRegularFilesAreRead) {
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
    fs::create_symlink(at("fifo"), at("link-to-fifo"));
    fs::create_symlink(at("plain.txt"), at("link-to-plain"));
    put(at("plain.txt"), "text");
    ::alarm(10);
    for (const fs::path& refused : {at("fifo"), at("link-to-fifo"), fs::path("/dev/zero")})
        EXPECT_EQ(messageOf([&] { readFile(refused); }),
                  "Cannot open file \"" + refused.string() + "\". Não é um arquivo comum");
    ::alarm(0);
    EXPECT_EQ(readFile(at("link-to-plain")), "text");
}

// A write never puts a regular file in the place of a FIFO or a device, through a link either:
// the reader of the FIFO and the user of the device keep what they had.
TEST_F(TextFile, OnlyRegularFilesAreReplaced) {
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
    fs::create_symlink(at("fifo"), at("link-to-fifo"));
    for (const fs::path& refused : {at("fifo"), at("link-to-fifo"), fs::path("/dev/null")})
        EXPECT_EQ(messageOf([&] { writeFile(refused, "new"); }),
                  "Cannot create file \"" + refused.string() + "\". Não é um arquivo comum");
    EXPECT_TRUE(fs::is_fifo(at("fifo")));
    EXPECT_TRUE(fs::is_symlink(at("link-to-fifo")));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(entries(), (std::set<std::string>{"fifo", "link-to-fifo"}));  // no temporary file left
}

// Permission bits do not stop root, so the read runs in a child that has given root up.
TEST_F(TextFile, UnreadableFileCannotBeOpened) {
    put(at("secret.txt"), "old");
    fs::permissions(at("secret.txt"), fs::perms::none);
    fs::permissions(dir_, fs::perms::all);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(2);
        const std::string message = messageOf([&] { readFile(at("secret.txt")); });
        const ssize_t written = ::write(pipeFds[1], message.data(), message.size());
        std::_Exit(written == ssize_t(message.size()) ? 0 : 3);
    }
    ::close(pipeFds[1]);
    std::string message;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, size_t(got));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(message, "Cannot open file \"" + at("secret.txt").string() + "\". Permission denied");
    fs::permissions(at("secret.txt"), fs::perms::owner_read);
    EXPECT_EQ(bytesOf(at("secret.txt")), "old");
}

#endif

TEST_F(TextFile, FileLargerThanAllowedIsRefusedBeforeReading) {
    put(at("big.txt"), "12345");
    EXPECT_THROW(readFile(at("big.txt"), 4), CapacityError);
    EXPECT_EQ(readFile(at("big.txt"), 5), "12345");
}

// A text of at most 4 characters: each file refused exactly when it decodes to more, whether
// its size and mark decide it before the read or only its decoded text can.
TEST_F(TextFile, FileIsRefusedExactlyWhenItsTextWouldExceedTheCapacity) {
    const std::string utf8 = "\xEF\xBB\xBF", le = "\xFF\xFE", be = "\xFE\xFF";
    const struct {
        std::string bytes;
        std::optional<std::u16string> text;  // nothing: refused
    } cases[] = {
        {"", u""},
        {"abcd", u"abcd"},
        {"abcde", std::nullopt},  // no mark, one byte a character: its size decides
        {"\xEF\xBB" "ab", u"\u00EF\u00BBab"},  // the start of a mark is text
        {"\xEF\xBB" "abc", std::nullopt},
        {utf8 + "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", u"€€€€"},  // 3 bytes a character
        {utf8 + "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC" "a", std::nullopt},
        {utf8 + "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", u"\U0001F600\U0001F600"},  // 4 bytes, two units
        {utf8 + "\xF0\x9F\x98\x80\xF0\x9F\x98\x80" "a", std::nullopt},
        {utf8 + "\xF0\x90\x80\xF0\x90\x80\xF0\x90\x80\xF0\x90\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // 3 bytes a replacement
        {utf8 + "abcde", std::nullopt},  // small enough by its size, too long once decoded
        {le + std::string("a\0b\0c\0d\0", 8) + "x", u"abcd"},  // the odd last byte is ignored
        {le + std::string("a\0b\0c\0d\0e\0", 10), std::nullopt},
        {be + std::string("\0a\0b\0c\0d", 8), u"abcd"},
        {be + std::string("\0a\0b\0c\0d\0e", 10), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        put(at("t.txt"), c.bytes);
        if (c.text) {
            EXPECT_EQ(readTextFileWithin(at("t.txt"), 4).text, *c.text);
        } else {
            EXPECT_THROW(readTextFileWithin(at("t.txt"), 4), CapacityError);
        }
    }
}

TEST(FullPath, NamesTheFileFromTheRoot) {
#ifdef _WIN32
    EXPECT_EQ(fullPath("C:\\a\\.\\b\\..\\c.txt"), "C:\\a\\c.txt");
    EXPECT_EQ(fullPath("d/x.txt"), (fs::current_path() / "d\\x.txt").string());
#else
    EXPECT_EQ(fullPath("/a/./b/../c.txt"), "/a/c.txt");
    EXPECT_EQ(fullPath("x.txt"), (fs::current_path() / "x.txt").string());
#endif
}

}  // namespace
}  // namespace quillmark::storage
