// SPDX-License-Identifier: GPL-3.0-or-later
// A file that only grows at its end, kept open between writes, for a journal: made readable by
// its owner alone where the system has such rights, synced to the disk when asked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace quillmark::platform {

class AppendFile {
public:
    AppendFile() = default;
    // Opens a file that is there for appending; never makes one: a file made in place of one
    // removed meanwhile would hold what follows without what came before. Throws SystemError.
    explicit AppendFile(const std::filesystem::path& path);
    AppendFile(AppendFile&& other) noexcept;
    AppendFile& operator=(AppendFile&& other) noexcept;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    ~AppendFile();

    bool isOpen() const;
    // Whether the file open is still the one at `path`: not removed, nor put aside for another.
    bool isAt(const std::filesystem::path& path) const;
    // Writes the bytes at the end. On failure the file is cut back to where it ended before, as
    // far as the system lets it, and SystemError (Step::Write) is thrown.
    void append(std::string_view bytes);
    // Makes everything written reach the disk. Throws SystemError (Step::Write).
    void sync();
    void close();
    // The bytes of the file as this program knows them.
    std::uint64_t size() const { return size_; }

private:
    std::intptr_t handle_ = -1;
    std::uint64_t size_ = 0;
};

// Makes a folder (its parent must exist) that only its owner may read, where the system has
// such rights; an existing folder is left as it is. False when a folder of its own is not there
// afterwards: a link to a folder does not count.
bool makePrivateFolder(const std::filesystem::path& path);

// What stands at a name, a link not followed.
enum class Standing { Nothing, File, Folder, Other };  // Other: a link, a FIFO, a device ...
Standing standingAt(const std::filesystem::path& path);

class ByteSink;
// Puts a new file of what `fill` writes at `path` in one step: made beside it, readable by its
// owner alone, synced, then renamed over whatever stands at the name. A link there is replaced
// itself, never followed. Throws SystemError.
void replaceJournal(const std::filesystem::path& path, const std::function<void(ByteSink&)>& fill);

}  // namespace quillmark::platform
