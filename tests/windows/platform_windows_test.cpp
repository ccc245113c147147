// SPDX-License-Identifier: GPL-3.0-or-later
// The platform layer on Windows: the system's ANSI code page, the system's error texts, and files
// read and replaced in a scratch folder, with the messages the user sees and the bytes on disk.
#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <thread>

#include "../core/scratch_folder.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/termination.h"
#include "storage/errors.h"
#include "storage/text_file.h"
#include "platform/windows1252.h"

namespace quillmark {
namespace {
namespace fs = std::filesystem;
using storage::FileError;

// The reason as a message shows it, in whatever language the system speaks.
std::string reason(DWORD code) { return storage::trimReason(platform::systemErrorText(int(code))); }

bool englishSystem() { return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_ENGLISH; }

// Wine words some system texts its own way ("Access denied." for "Access is denied.").
bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}
std::string accessDenied() { return underWine() ? "Access denied" : "Access is denied"; }

// ---------------------------------------------------------------------------------------------
// The ANSI code page

bool westernCodePage() { return GetACP() == 1252; }

TEST(AnsiCodePage, IsTheSystems) {
    const std::string bytes = "\xE9\x80\xA0";
    const std::u16string text = platform::decodeAnsi(bytes);
    std::wstring expected(3, L'\0');
    ASSERT_EQ(MultiByteToWideChar(GetACP(), 0, bytes.data(), 3, expected.data(), 3), 3);
    EXPECT_EQ(text, std::u16string(expected.begin(), expected.end()));
}

TEST(AnsiCodePage, WesternEuropeanWritesEAcuteAsOneByte) {
    if (!westernCodePage()) GTEST_SKIP() << "ANSI code page " << GetACP();
    EXPECT_EQ(platform::encodeAnsiExact(u"é"), "\xE9");
    EXPECT_EQ(platform::decodeAnsi("\xE9"), u"é");
    EXPECT_EQ(platform::encodeAnsiExact(u"ação €"), "a\xE7\xE3o \x80");
    EXPECT_EQ(platform::encodeAnsiExact(u""), "");
}

// The system's table and the one the other platforms use agree on every byte.
TEST(AnsiCodePage, WesternEuropeanMatchesTheTableOfTheOtherPlatforms) {
    if (!westernCodePage()) GTEST_SKIP() << "ANSI code page " << GetACP();
    for (int b = 1; b < 256; ++b) {
        const std::string byte(1, char(b));
        EXPECT_EQ(platform::decodeAnsi(byte), platform::decodeWindows1252(byte)) << "byte " << b;
        EXPECT_EQ(platform::encodeAnsiExact(platform::decodeAnsi(byte)), byte) << "byte " << b;
    }
}

// Each of these has a best fit in code page 1252 (ł -> l, ∞ -> 8, Ā -> A) or none at all; none is
// exact, so nothing comes back and the text is stored as UTF-8 with its mark.
TEST(AnsiCodePage, NoBestFitForWhatTheCodePageLacks) {
    if (!westernCodePage()) GTEST_SKIP() << "ANSI code page " << GetACP();
    for (const std::u16string text : {u"ł", u"a∞b", u"Ā", u"→", u"\U0001F600", u"\u0080", u"x\xD800y"}) {
        EXPECT_EQ(platform::encodeAnsiExact(text), std::nullopt);
    }
}

// ---------------------------------------------------------------------------------------------
// System texts

TEST(SystemErrorText, IsFormatMessagesTextWithoutTheLineBreak) {
    struct Case {
        DWORD code;
        std::string windows;  // as English Windows words it
        std::string wine;
    };
    const Case cases[] = {
        {ERROR_ACCESS_DENIED, "Access is denied.", "Access denied."},
        {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.", "File not found."},
        {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.", "Path not found."},
        {ERROR_SHARING_VIOLATION,
         "The process cannot access the file because it is being used by another process.", "Sharing violation."},
        {ERROR_DISK_FULL, "There is not enough space on the disk.", "Disk full."},
    };
    for (const Case& c : cases) {
        const std::string text = platform::systemErrorText(int(c.code));
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        if (englishSystem()) {
            EXPECT_EQ(text, underWine() ? c.wine : c.windows);
        }
    }
}

// Started from inside a ZIP archive, Explorer's folder below the user's temporary folder.
TEST(StartFolder, ExplorersFolderBelowTheSystemsTemporaryFolderIsKnown) {
    const fs::path before = fs::current_path();
    const fs::path unpacked = fs::temp_directory_path() / "Temp7_Quillmark-teste.zip";
    fs::create_directories(unpacked / "Quillmark");
    EXPECT_FALSE(platform::startedInsideUnpackedArchive());
    fs::current_path(unpacked / "Quillmark");
    const bool inside = platform::startedInsideUnpackedArchive();
    fs::current_path(before);
    fs::remove_all(unpacked);
    EXPECT_TRUE(inside);
}

// A code the system has no words for still gets a reason, in the program's own language.
TEST(SystemErrorText, UnknownCodeStillGivesAText) {
    EXPECT_EQ(platform::systemErrorText(0x2FFFFFFF), "Erro do sistema 805306367");
}

// ---------------------------------------------------------------------------------------------
// Files

class WindowsFile : public quillmark::testing::ScratchFolderTest {
protected:
    // Another program's handle on the file.
    static HANDLE openElsewhere(const fs::path& path, DWORD access, DWORD share) {
        return CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
};

TEST_F(WindowsFile, WritesAndReadsBackInTheAnsiCodePageOrUtf8WithMark) {
    storage::writeTextFile(at("n.nfl"), u"a\r\nb é");
    EXPECT_EQ(storage::readTextFile(at("n.nfl")), u"a\r\nb é");
    if (westernCodePage()) {
        EXPECT_EQ(bytesOf(at("n.nfl")), "a\r\nb \xE9");
    }
    storage::writeTextFile(at("n.nfl"), u"ł");
    EXPECT_EQ(bytesOf(at("n.nfl")), "\xEF\xBB\xBF\xC5\x82");
    EXPECT_EQ(storage::readTextFile(at("n.nfl")), u"ł");
    EXPECT_EQ(entries(), std::set<std::string>{"n.nfl"});
}

TEST_F(WindowsFile, ReplacingLeavesNoOtherFileAndCreatesAMissingOne) {
    storage::writeFile(at("new.txt"), "first");
    EXPECT_EQ(bytesOf(at("new.txt")), "first");
    for (const std::string bytes : {"second, longer", "", "third"}) {
        storage::writeFile(at("new.txt"), bytes);
        EXPECT_EQ(bytesOf(at("new.txt")), bytes);
    }
    EXPECT_EQ(entries(), std::set<std::string>{"new.txt"});
}

TEST_F(WindowsFile, ReplacingKeepsTheFilesAttributes) {
    put(at("h.txt"), "old");
    ASSERT_TRUE(SetFileAttributesW(at("h.txt").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    storage::writeFile(at("h.txt"), "new");
    EXPECT_EQ(bytesOf(at("h.txt")), "new");
    EXPECT_TRUE(GetFileAttributesW(at("h.txt").c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(entries(), std::set<std::string>{"h.txt"});
}

TEST_F(WindowsFile, ReadOnlyFileIsNotReplaced) {
    put(at("ro.txt"), "old");
    ASSERT_TRUE(SetFileAttributesW(at("ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(messageOf([&] { storage::writeFile(at("ro.txt"), "new"); }),
              "Cannot create file \"" + full("ro.txt") + "\". " + reason(ERROR_ACCESS_DENIED));
    EXPECT_EQ(bytesOf(at("ro.txt")), "old");
    EXPECT_TRUE(GetFileAttributesW(at("ro.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(entries(), std::set<std::string>{"ro.txt"});
    if (englishSystem()) {
        EXPECT_EQ(storage::errorBoxText(messageOf([&] { storage::writeFile(at("ro.txt"), "new"); })),
                  "Cannot create file \"" + full("ro.txt") + "\". " + accessDenied() + ".");
    }
}

TEST_F(WindowsFile, WhatCannotBeCreatedSaysWhy) {
    put(at("f"), "old");
    fs::create_directory(at("d"));
    struct Case {
        std::string name;
        DWORD code;  // 0: any reason
    };
    for (const Case& c : {Case{"nope\\a.txt", ERROR_PATH_NOT_FOUND}, Case{"d", ERROR_ACCESS_DENIED},
                          Case{"a?b.txt", ERROR_INVALID_NAME}, Case{"f\\a.txt", 0}}) {
        const std::string message = messageOf([&] { storage::writeFile(at(c.name), "x"); });
        const std::string start = "Cannot create file \"" + full(c.name) + "\". ";
        if (c.code != 0) {
            EXPECT_EQ(message, start + reason(c.code));
        }
        EXPECT_TRUE(message.starts_with(start) && message.size() > start.size()) << message;
    }
    EXPECT_EQ(bytesOf(at("f")), "old");
    EXPECT_TRUE(fs::is_directory(at("d")));
    EXPECT_EQ(entries(), (std::set<std::string>{"d", "f"}));
}

// A program that holds the file open without letting others delete or rename it (a lock that
// outlasts the retries) makes the save fail; the old file stays and nothing is left beside it.
TEST_F(WindowsFile, FileHeldOpenByAnotherProgramIsNotReplaced) {
    put(at("held.txt"), "old");
    const HANDLE other = openElsewhere(at("held.txt"), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    const std::string message = messageOf([&] { storage::writeFile(at("held.txt"), "new"); });
    CloseHandle(other);
    EXPECT_TRUE(message.starts_with("Cannot create file \"" + full("held.txt") + "\". ")) << message;
    EXPECT_EQ(bytesOf(at("held.txt")), "old");
    EXPECT_EQ(entries(), std::set<std::string>{"held.txt"});
}

// A scanner that holds the new file for a moment only delays the save.
TEST_F(WindowsFile, BriefLockIsWaitedFor) {
    put(at("scan.txt"), "old");
    const HANDLE scanner = openElsewhere(at("scan.txt"), GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(scanner, INVALID_HANDLE_VALUE);
    std::thread release([scanner] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        CloseHandle(scanner);
    });
    const std::string message = messageOf([&] { storage::writeFile(at("scan.txt"), "new"); });
    release.join();
    EXPECT_EQ(message, "no error");
    EXPECT_EQ(bytesOf(at("scan.txt")), "new");
    EXPECT_EQ(entries(), std::set<std::string>{"scan.txt"});
}

TEST_F(WindowsFile, FileHeldOpenForWritingCannotBeRead) {
    put(at("w.txt"), "old");
    const HANDLE writer = openElsewhere(at("w.txt"), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    const std::string message = messageOf([&] { storage::readFile(at("w.txt")); });
    CloseHandle(writer);
    EXPECT_EQ(message, "Cannot open file \"" + full("w.txt") + "\". " + reason(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(storage::readFile(at("w.txt")), "old");
}

TEST_F(WindowsFile, FileOpenForReadingElsewhereCanBeRead) {
    put(at("r.txt"), "old");
    const HANDLE reader = openElsewhere(at("r.txt"), GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    const std::string bytes = storage::readFile(at("r.txt"));
    CloseHandle(reader);
    EXPECT_EQ(bytes, "old");
}

// While the file is read, no other program may open it for writing.
TEST_F(WindowsFile, ReadingKeepsOtherWritersOut) {
    put(at("k.txt"), "old");
    const HANDLE reading = CreateFileW(at("k.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reading, INVALID_HANDLE_VALUE);
    const HANDLE writer = openElsewhere(at("k.txt"), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    const DWORD error = GetLastError();
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    CloseHandle(reading);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(error, DWORD(ERROR_SHARING_VIOLATION));
}

TEST_F(WindowsFile, WhatCannotBeOpenedSaysWhy) {
    fs::create_directory(at("d"));
    EXPECT_EQ(messageOf([&] { storage::readFile(at("missing.txt")); }),
              "Cannot open file \"" + full("missing.txt") + "\". " + reason(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(messageOf([&] { storage::readFile(at("d")); }),
              "Cannot open file \"" + full("d") + "\". " + reason(ERROR_ACCESS_DENIED));
}

// A device would make a read wait or never end: refused at once.
TEST_F(WindowsFile, OnlyFilesOnDiskAreRead) {
    const fs::path device = L"\\\\.\\NUL";
    EXPECT_EQ(messageOf([&] { storage::readFile(device); }),
              "Cannot open file \"" + storage::fullPath(device) + "\". Não é um arquivo comum");
}

// A save to a device's name would write to the device, or put a file in its place.
TEST_F(WindowsFile, OnlyFilesOnDiskAreReplaced) {
    for (const fs::path& device : {fs::path(L"\\\\.\\NUL"), at("NUL"), at("con"), at("COM1"), at("nul.")}) {
        EXPECT_EQ(messageOf([&] { storage::writeFile(device, "x"); }),
                  "Cannot create file \"" + storage::fullPath(device) + "\". Não é um arquivo comum")
            << device.string();
    }
    EXPECT_TRUE(entries().empty());
    storage::writeFile(at("NUL1.txt"), "x");  // only the names themselves are devices
    storage::writeFile(at("console.txt"), "x");
    EXPECT_EQ(entries(), (std::set<std::string>{"NUL1.txt", "console.txt"}));
}

TEST_F(WindowsFile, FileLargerThanAllowedIsRefusedBeforeReading) {
    put(at("big.txt"), "12345");
    EXPECT_THROW(storage::readFile(at("big.txt"), 4), storage::CapacityError);
    EXPECT_EQ(storage::readFile(at("big.txt"), 5), "12345");
}

// Making a symbolic link takes a privilege (or developer mode) on Windows; without it the test
// has nothing to check.
TEST_F(WindowsFile, SymbolicLinkStaysALink) {
    put(at("real.txt"), "old");
    // Wine 8 says yes and makes nothing.
    const BOOL made =
        CreateSymbolicLinkW(at("link.txt").c_str(), L"real.txt", SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    const DWORD attributes = GetFileAttributesW(at("link.txt").c_str());
    if (!made || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "no symbolic links here";
    storage::writeFile(at("link.txt"), "new");
    EXPECT_TRUE(GetFileAttributesW(at("link.txt").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(bytesOf(at("real.txt")), "new");
    EXPECT_EQ(entries(), (std::set<std::string>{"link.txt", "real.txt"}));
}

// The installer finds the running copy it is about to replace by the message-only window's class
// and title, the program's path in whatever case the installer spells it, and sends it WM_CLOSE.
TEST(InstallerRequest, TheProgramsHiddenWindowPassesWmCloseOn) {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
    std::wstring spelledOtherwise = path;
    CharLowerW(spelledOtherwise.data());

    int requests = 0;
    ASSERT_TRUE(platform::watchInstallerRequests([&] { ++requests; }));
    const auto find = [](const std::wstring& title, HWND after = nullptr) {
        return FindWindowExW(HWND_MESSAGE, after, platform::kInstallerRequestClass, title.c_str());
    };
    const HWND window = find(spelledOtherwise);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(find(path + L".old"), nullptr);

    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(IsWindow(window)) << "the window goes with the program, so that the installer can wait for it";

    // Asked again, the program keeps its one window and calls the new handler.
    int later = 0;
    ASSERT_TRUE(platform::watchInstallerRequests([&] { ++later; }));
    EXPECT_EQ(find(path, window), nullptr);
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(later, 1);
    platform::watchInstallerRequests({});
}

}  // namespace
}  // namespace quillmark
