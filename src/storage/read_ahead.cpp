// Reading a file ahead on another thread.
#include "storage/read_ahead.h"

#include "storage/text_file.h"

namespace quillmark::storage {
namespace fs = std::filesystem;

std::optional<ReadAhead::Stamp> ReadAhead::stampOf(const fs::path& path) {
    std::error_code ec;
    Stamp stamp;
    stamp.size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    stamp.changed = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return stamp;
}

ReadAhead::ReadAhead(const fs::path& path, std::size_t maxBytes) {
    std::error_code ec;
    path_ = fs::absolute(path, ec);
    if (ec) return;  // nothing read ahead; take() says so
    stamp_ = stampOf(path_);
    if (!stamp_) return;  // no file to read (yet)
    text_ = std::async(std::launch::async, [file = path_, maxBytes]() -> std::optional<DecodedText> {
        try {
            return readTextFileChecked(file, maxBytes);
        } catch (...) {
            return std::nullopt;  // read again when taken, to report why
        }
    });
}

ReadAhead::~ReadAhead() {
    if (text_.valid()) text_.wait();
}

bool ReadAhead::reads(const fs::path& path) const {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return !ec && !path_.empty() && absolute == path_;
}

std::optional<DecodedText> ReadAhead::take() {
    if (!text_.valid()) return std::nullopt;
    std::optional<DecodedText> text = text_.get();
    if (!text || stampOf(path_) != stamp_) return std::nullopt;
    return text;
}

}  // namespace quillmark::storage
