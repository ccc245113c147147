// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-file reads and safe writes.
#include "storage/text_file.h"

#include <algorithm>
#include <functional>

#include "platform/platform.h"
#include "storage/codec.h"
#include "storage/errors.h"

namespace quillmark::storage {
namespace {

// Reads whole files in pieces and replaces them whole, turning each platform::SystemError into a
// FileError with the text a user sees. Reads go through readInPieces, which takes one callback for
// the size, to make room, and one for the pieces; these go to a string or to a TextDecoder, whose
// finish is called once the last piece is in. Writes hand platform::replaceFileContents the bytes,
// or a callback that encodes the text into a sink. No state outlives a call.
std::string quotedWithReason(std::string_view what, const std::filesystem::path& path, int code) {
    return std::string(what) + " \"" + fullPath(path) + "\". " +
           trimReason(platform::systemErrorText(code));
}

// What the user is told of a failed write.
FileError fileErrorOf(const platform::SystemError& e, const std::filesystem::path& path) {
    // A failed write step gets a message without path or reason; any other step is told as a
    // failure to create the file.
    if (e.step == platform::SystemError::Step::Write) return FileError("Stream write error");
    return FileError(quotedWithReason("Cannot create file", path, e.code));
}

// platform::readFileInPieces with the messages the user sees.
void readInPieces(const std::filesystem::path& path, std::size_t maxBytes, const std::function<void(std::size_t)>& sized,
                  const std::function<void(std::string_view)>& piece) {
    bool whole = false;
    try {
        whole = platform::readFileInPieces(path, maxBytes, sized, piece);
    } catch (const platform::SystemError& e) {
        throw FileError(quotedWithReason("Cannot open file", path, e.code));
    }
    if (!whole) throw CapacityError();
}

}  // namespace

std::string fullPath(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec) full = path;
    const std::u8string utf8 = full.lexically_normal().u8string();
    return std::string(utf8.begin(), utf8.end());
}

void readInPieces(const std::filesystem::path& path, std::size_t maxBytes,
                  const std::function<void(std::string_view)>& piece) {
    readInPieces(path, maxBytes, [](std::size_t) {}, piece);
}

std::string readFile(const std::filesystem::path& path, std::size_t maxBytes) {
    std::string bytes;
    readInPieces(
        path, maxBytes, [&](std::size_t size) { bytes.reserve(size); },
        [&](std::string_view piece) { bytes.append(piece); });
    return bytes;
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    try {
        platform::replaceFileContents(path, bytes);
    } catch (const platform::SystemError& e) {
        throw fileErrorOf(e, path);
    }
}

std::u16string readTextFile(const std::filesystem::path& path, std::size_t maxBytes) {
    return readTextFileChecked(path, maxBytes).text;
}

DecodedText readTextFileChecked(const std::filesystem::path& path, std::size_t maxBytes) {
    TextDecoder decoder;
    // Room for an eighth more than the size given: 8000 asks for 9000, so the text can be edited a
    // while before its buffer moves.
    readInPieces(
        path, maxBytes, [&](std::size_t size) { decoder.reserve(size + size / 8); },
        [&](std::string_view piece) { decoder.feed(piece); });
    return decoder.finish();
}

DecodedText readTextFileWithin(const std::filesystem::path& path, std::size_t maxCharacters) {
    TextDecoder decoder;
    std::size_t size = 0;
    bool decided = false;
    // The densest file decodes 3 bytes to a character, behind a 3-byte mark.
    readInPieces(
        path, 3 * maxCharacters + 3,
        [&](std::size_t bytes) {
            size = bytes;
            // Room to type in, as the text area wants it: no growth at the first keystroke.
            decoder.reserve(std::min(bytes + bytes / 8, maxCharacters) + (std::size_t{1} << 16));
        },
        [&](std::string_view piece) {
            decoder.feed(piece);
            if (decided) return;
            const std::uint64_t fewest = decoder.fewestCharacters(size);
            if (fewest > maxCharacters) throw CapacityError();
            decided = fewest > 0 || size == 0;
        });
    DecodedText decoded = decoder.finish();
    if (decoded.text.size() > maxCharacters) throw CapacityError();
    return decoded;
}

void writeTextFile(const std::filesystem::path& path, std::u16string_view text) {
    try {
        platform::replaceFileContents(path, [text](platform::ByteSink& sink) { encodeText(text, sink); });
    } catch (const platform::SystemError& e) {
        throw fileErrorOf(e, path);
    }
}

}  // namespace quillmark::storage
