// Whole-file reads and safe writes.
#include "storage/text_file.h"

#include <optional>

#include "platform/platform.h"
#include "storage/codec.h"
#include "storage/errors.h"

namespace quillmark::storage {
namespace {

std::string quotedWithReason(std::string_view what, const std::filesystem::path& path, int code) {
    return std::string(what) + " \"" + fullPath(path) + "\". " +
           trimReason(platform::systemErrorText(code));
}

// What the user is told of a failed write.
FileError fileErrorOf(const platform::SystemError& e, const std::filesystem::path& path) {
    if (e.step == platform::SystemError::Step::Write) return FileError("Stream write error");
    return FileError(quotedWithReason("Cannot create file", path, e.code));
}

}  // namespace

std::string fullPath(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec) full = path;
    const std::u8string utf8 = full.lexically_normal().u8string();
    return std::string(utf8.begin(), utf8.end());
}

std::string readFile(const std::filesystem::path& path, std::size_t maxBytes) {
    std::optional<std::string> bytes;
    try {
        bytes = platform::readWholeFile(path, maxBytes);
    } catch (const platform::SystemError& e) {
        throw FileError(quotedWithReason("Cannot open file", path, e.code));
    }
    if (!bytes) throw CapacityError();
    return std::move(*bytes);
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
    bool whole = false;
    try {
        whole = platform::readFileInPieces(
            path, maxBytes, [&](std::size_t size) { decoder.reserve(size + size / 8); },
            [&](std::string_view piece) { decoder.feed(piece); });
    } catch (const platform::SystemError& e) {
        throw FileError(quotedWithReason("Cannot open file", path, e.code));
    }
    if (!whole) throw CapacityError();
    return decoder.finish();
}

void writeTextFile(const std::filesystem::path& path, std::u16string_view text) {
    try {
        platform::replaceFileContents(path, [text](platform::ByteSink& sink) { encodeText(text, sink); });
    } catch (const platform::SystemError& e) {
        throw fileErrorOf(e, path);
    }
}

}  // namespace quillmark::storage
