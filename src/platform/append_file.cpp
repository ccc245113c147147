// SPDX-License-Identifier: GPL-3.0-or-later
// What an append file does the same on every system: it owns its handle.
#include "platform/append_file.h"

#include <utility>

namespace quillmark::platform {

AppendFile::AppendFile(AppendFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), size_(other.size_) {}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
        size_ = other.size_;
    }
    return *this;
}

AppendFile::~AppendFile() { close(); }

bool AppendFile::isOpen() const { return handle_ != -1; }

}  // namespace quillmark::platform
