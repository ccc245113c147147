// A text file read on another thread while the program does other work (builds its window), so
// that a large history does not delay the start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>

#include "storage/codec.h"

namespace quillmark::storage {

class ReadAhead {
public:
    ReadAhead(const std::filesystem::path& path, std::size_t maxBytes);
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    ~ReadAhead();

    // The text read, when the read went well and the file is still as it was then (same size,
    // same time of last change); otherwise nothing, and the caller reads the file itself, which
    // also reports why it cannot be read.
    std::optional<DecodedText> take();

    // Whether `path` names the file this reads.
    bool reads(const std::filesystem::path& path) const;

private:
    struct Stamp {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type changed;
        bool operator==(const Stamp&) const = default;
    };
    static std::optional<Stamp> stampOf(const std::filesystem::path& path);

    std::filesystem::path path_;
    std::future<std::optional<DecodedText>> text_;
    std::optional<Stamp> stamp_;  // as the file was when the read began
};

}  // namespace quillmark::storage
