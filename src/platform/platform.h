// What differs between Windows and the other systems, behind one header: the ANSI code page,
// the system's texts for errors, and the file operations of the storage layer.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark::platform {

// The ANSI code page: the system's on Windows, Windows-1252 elsewhere.
std::u16string decodeAnsi(std::string_view bytes);
std::optional<std::string> encodeAnsiExact(std::u16string_view text);  // nothing if not exact

// The system's text for an error code of the functions below.
std::string systemErrorText(int code);

// A failed system call: the step it failed at and the system's error code.
struct SystemError {
    enum class Step { Open, Create, Write, Replace };
    Step step;
    int code;
};

// The whole file, opened so that no other program may write it meanwhile; nothing when it is
// larger than maxBytes. Throws SystemError (Step::Open).
std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::size_t maxBytes);

// Replaces the file's contents in one step: the bytes go to a new file beside it, reach the disk,
// and the new file then takes the old one's place; a symbolic link is followed and stays a link.
// On failure the old file is as it was and no new file is left behind. A read-only target fails
// at Step::Create. Throws SystemError.
void replaceFileContents(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quillmark::platform
