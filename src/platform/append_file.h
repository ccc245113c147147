// SPDX-License-Identifier: GPL-3.0-or-later
// A file that only grows at its end, kept open between writes, for a journal: made readable by
// its owner alone where the system has such rights, synced to the disk when asked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace quillmark::platform {

class AppendFile {
public:
    AppendFile() = default;
    // Opens the file for appending, making it when it is missing. Throws SystemError.
    explicit AppendFile(const std::filesystem::path& path);
    AppendFile(AppendFile&& other) noexcept;
    AppendFile& operator=(AppendFile&& other) noexcept;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    ~AppendFile();

    bool isOpen() const;
    // Writes the bytes at the end. On failure the file is cut back to where it ended before, as
    // far as the system lets it, and SystemError (Step::Write) is thrown.
    void append(std::string_view bytes);
    // Makes everything written reach the disk. Throws SystemError (Step::Write).
    void sync();
    void close();

private:
    std::intptr_t handle_ = -1;
    std::uint64_t size_ = 0;
};

// Makes a folder (its parent must exist) that only its owner may read, where the system has
// such rights; an existing folder is left as it is. False when it is not a folder afterwards.
bool makePrivateFolder(const std::filesystem::path& path);

}  // namespace quillmark::platform
