// SPDX-License-Identifier: GPL-3.0-or-later
// What differs between Windows and the other systems, behind one header: the ANSI code page,
// the system's texts for errors, and the file operations of the storage layer.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark::platform {

// The ANSI code page: the system's on Windows, Windows-1252 elsewhere.
std::u16string decodeAnsi(std::string_view bytes);
// Decodes a first part of `bytes` onto the end of `out` and says how many bytes that took: all
// of them when `last`, else up to a point where no character can be cut in two (a code page of
// two-byte characters stops after the last line feed), the rest to come again with what follows.
std::size_t appendAnsi(std::string_view bytes, bool last, std::u16string& out);
std::optional<std::string> encodeAnsiExact(std::u16string_view text);  // nothing if not exact
// The same onto the end of `out`; false, with `out` in no particular state, if not exact.
bool appendAnsiExact(std::u16string_view text, std::string& out);
// Whether the ANSI code page gives every byte one character of its own (Windows-1252 and the
// other single-byte code pages): a text in it is then exactly as long as its file.
bool ansiOneCharacterPerByte();

// The system's text for an error code of the functions below.
std::string systemErrorText(int code);
// A few words in Portuguese for the errors a user can do something about ("disco cheio", "sem
// permissão"); the system's text for the others.
std::string briefErrorText(int code);

// The code of a read or a write refused because the path names something other than a regular
// file (a FIFO, a device): reading such a thing may wait for ever or never end, and a write
// would put a regular file in its place.
inline constexpr int kNotARegularFile = -1;

// A failed system call: the step it failed at and the system's error code.
struct SystemError {
    enum class Step { Open, Create, Write, Replace };
    Step step;
    int code;
};

// Reads a regular file (or a link to one), opened without waiting for anything and so that no
// other program may write it meanwhile, piece by piece:
// `sized` learns the file's size before the first piece, `piece` takes every piece in order
// (each at most kReadPiece bytes). False, with nothing handed on, when the file is larger than
// maxBytes; a file that grows past it while being read is false too, after some pieces. Throws
// SystemError (Step::Open).
constexpr std::size_t kReadPiece = std::size_t{64} * 1024;
bool readFileInPieces(const std::filesystem::path& path, std::size_t maxBytes,
                      const std::function<void(std::size_t)>& sized,
                      const std::function<void(std::string_view)>& piece);

// Where a file's new contents go while they are made: write appends, restart throws away what
// was written so far.
class ByteSink {
public:
    virtual void write(std::string_view bytes) = 0;
    virtual void restart() = 0;

protected:
    ~ByteSink() = default;
};

// Replaces the file's contents in one step: the bytes go to a new file beside it, reach the disk,
// and the new file then takes the old one's place; a symbolic link is followed and stays a link.
// On failure the old file is as it was and no new file is left behind. A read-only target fails
// at Step::Create. Throws SystemError.
void replaceFileContents(const std::filesystem::path& path, std::string_view bytes);
// The same with contents made piece by piece by `fill`, so that they are never all in memory.
void replaceFileContents(const std::filesystem::path& path, const std::function<void(ByteSink&)>& fill);

// Asks the system to back a large buffer that has not been touched yet with large pages: far
// fewer page faults when a text of many megabytes is first written. Only a hint.
void preferLargePages(void* data, std::size_t bytes);

// Whether a message of the system's window loop is a double-click on a window's title bar. Only
// Windows hands these to the program (and maximizes only windows with a maximize button);
// elsewhere the window manager acts on its own.
bool isTitleBarDoubleClick(const void* message);

}  // namespace quillmark::platform
