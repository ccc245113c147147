// SPDX-License-Identifier: GPL-3.0-or-later
// The data folder.
#include "storage/data_folder.h"

#include <filesystem>
#include <set>

namespace quillmark::storage {

// Works out where copies and journals of stored files go, and clears leftover temporary files.
// Paths are relative, so every call depends on the working directory. The naming functions only
// build strings, and a copy's name is checked against the disk but not reserved. The cleanup runs
// that naming backwards, from a temporary file to the stored file or journal it belongs to, so the
// two must change together.
bool folderExists(std::string_view path) {
    std::error_code ec;
    return std::filesystem::is_directory(std::filesystem::path(path), ec);
}

bool ensureFolder(std::string_view path) {
    std::error_code ec;
    // Makes only the last folder of the path, so "data" has to exist before "data/conf". The error
    // is dropped because the check below decides the result.
    std::filesystem::create_directory(std::filesystem::path(path), ec);
    return folderExists(path);
}

std::string journalFile(std::string_view stored) {
    return std::string(kRecoveryFolder) + "/" + std::filesystem::path(stored).filename().string() + ".journal";
}

namespace {

constexpr std::string_view kDamagedCopyMark = ".danificado-";
constexpr std::string_view kRecoveredCopyMark = ".recuperado-";

std::string stampedName(std::string_view path, std::string_view mark, std::string_view stamp) {
    const std::string stem = std::string(path) + std::string(mark) + std::string(stamp);
    std::string name = stem;
    std::error_code ec;
    // symlink_status does not follow links, so even a link to nothing counts as a taken name.
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(name, ec)); ++n)
        name = stem + "-" + std::to_string(n);
    return name;
}

// The file that a copy's name was made from: "data/1.nfl.danificado-20261215-093000-2" gives
// "data/1.nfl"; any other name is returned as it is.
std::filesystem::path copiedFrom(const std::filesystem::path& name) {
    const std::string text = name.string();
    for (const std::string_view copyMark : {kDamagedCopyMark, kRecoveredCopyMark}) {
        const std::size_t mark = text.rfind(copyMark);
        if (mark == std::string::npos) continue;
        const std::string stamp = text.substr(mark + copyMark.size());
        // The tail must be digits and hyphens alone, which also admits the "-2" of a repeated
        // name.
        if (stamp.empty() || stamp.find_first_not_of("0123456789-") != std::string::npos) continue;
        return std::filesystem::path(text.substr(0, mark));
    }
    return name;
}

}  // namespace

std::string damagedCopyName(std::string_view path, std::string_view stamp) {
    return stampedName(path, kDamagedCopyMark, stamp);
}

std::string recoveredCopyName(std::string_view path, std::string_view stamp) {
    return stampedName(path, kRecoveredCopyMark, stamp);
}

// The age of a temporary file is not looked at: one belonging to a write still under way would
// match too.
void removeStaleTemporaryFiles() {
    namespace fs = std::filesystem;
    std::set<fs::path> names;
    for (const std::string_view file : kStoredFiles) {
        names.insert(fs::path(file));
        names.insert(fs::path(journalFile(file)));
    }
    std::set<fs::path> folders;
    // "bkp_conversor.txt" has no parent path, and an empty path cannot be listed, so "." stands
    // in.
    for (const fs::path& name : names) folders.insert(name.has_parent_path() ? name.parent_path() : fs::path("."));
    for (const fs::path& folder : folders) {
        std::error_code ec;
        // A folder that is missing or unreadable sets ec and is passed over.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string entry = it->path().filename().string();
            if (!entry.starts_with('.') || !entry.ends_with(".tmp")) continue;
            // ".<name>.<digits>.tmp"
            const std::string middle = entry.substr(1, entry.size() - 5);
            const std::size_t dot = middle.rfind('.');
            // ".1.nfl.4711.tmp" leaves "1.nfl.4711" here, split at the last dot into "1.nfl" and
            // "4711".
            if (dot == std::string::npos || dot + 1 == middle.size() ||
                middle.find_first_not_of("0123456789", dot + 1) != std::string::npos)
                continue;
            // Paths compare part by part, so "./texto" would not equal "texto"; the "." is left
            // off to match the names in the set.
            const fs::path stored = folder == "." ? fs::path(middle.substr(0, dot)) : folder / middle.substr(0, dot);
            if (!names.contains(copiedFrom(stored))) continue;
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

}  // namespace quillmark::storage
