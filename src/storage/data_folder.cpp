// The data folder.
#include "storage/data_folder.h"

#include <filesystem>

namespace quillmark::storage {

std::string noteFile(int n) { return "data/" + std::to_string(n) + ".nfl"; }

bool folderExists(std::string_view path) {
    std::error_code ec;
    return std::filesystem::is_directory(std::filesystem::path(path), ec);
}

bool ensureFolder(std::string_view path) {
    std::error_code ec;
    std::filesystem::create_directory(std::filesystem::path(path), ec);
    return folderExists(path);
}

}  // namespace quillmark::storage
