// The data folder.
#include "storage/data_folder.h"

#include <filesystem>
#include <set>

namespace quillmark::storage {

std::string noteFile(int n) { return std::string(kNoteFiles[n - 1]); }

bool folderExists(std::string_view path) {
    std::error_code ec;
    return std::filesystem::is_directory(std::filesystem::path(path), ec);
}

bool ensureFolder(std::string_view path) {
    std::error_code ec;
    std::filesystem::create_directory(std::filesystem::path(path), ec);
    return folderExists(path);
}

namespace {

// The stored file that a damaged copy's name was made from: "data/1.nfl.danificado-20261215-093000-2"
// gives "data/1.nfl"; any other name is returned as it is.
std::filesystem::path copiedFrom(const std::filesystem::path& name) {
    const std::string text = name.string();
    const std::size_t mark = text.rfind(kDamagedCopyMark);
    if (mark == std::string::npos) return name;
    const std::string stamp = text.substr(mark + kDamagedCopyMark.size());
    if (stamp.empty() || stamp.find_first_not_of("0123456789-") != std::string::npos) return name;
    return std::filesystem::path(text.substr(0, mark));
}

}  // namespace

void removeStaleTemporaryFiles() {
    namespace fs = std::filesystem;
    std::set<fs::path> names;
    for (const std::string_view file : kStoredFiles) names.insert(fs::path(file));
    std::set<fs::path> folders;
    for (const fs::path& name : names) folders.insert(name.has_parent_path() ? name.parent_path() : fs::path("."));
    for (const fs::path& folder : folders) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string entry = it->path().filename().string();
            if (!entry.starts_with('.') || !entry.ends_with(".tmp")) continue;
            // ".<name>.<digits>.tmp"
            const std::string middle = entry.substr(1, entry.size() - 5);
            const std::size_t dot = middle.rfind('.');
            if (dot == std::string::npos || dot + 1 == middle.size() ||
                middle.find_first_not_of("0123456789", dot + 1) != std::string::npos)
                continue;
            const fs::path stored = folder == "." ? fs::path(middle.substr(0, dot)) : folder / middle.substr(0, dot);
            if (!names.contains(copiedFrom(stored))) continue;
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

}  // namespace quillmark::storage
