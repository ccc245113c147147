// The platform layer's functions that are made of the others, the same on every system.
#include "platform/platform.h"

namespace quillmark::platform {

std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::size_t maxBytes) {
    std::string bytes;
    const bool whole = readFileInPieces(
        path, maxBytes, [&](std::size_t size) { bytes.reserve(size); },
        [&](std::string_view piece) { bytes.append(piece); });
    if (!whole) return std::nullopt;
    return bytes;
}

void replaceFileContents(const std::filesystem::path& path, std::string_view bytes) {
    replaceFileContents(path, [bytes](ByteSink& sink) { sink.write(bytes); });
}

}  // namespace quillmark::platform
