// The stored files and their folders, relative to the working directory.
#pragma once

#include <string>
#include <string_view>

namespace quillmark::storage {

inline constexpr std::string_view kDataFolder = "data";
inline constexpr std::string_view kSettingsFolder = "data/conf";

// One stored file and the text area (by its name) whose plain-text image it is.
struct StoredFile {
    std::string_view path;
    std::string_view area;
};

// Read at start, in this order; a file that does not exist leaves its area empty.
inline constexpr StoredFile kReadAtStart[] = {
    {"data/conf/split.dat", "texto_divisor"},
    {"bkp_conversor.txt", "Memo1"},
    {"data/1.nfl", "anotacao1"},
    {"data/2.nfl", "anotacao2"},
    {"data/3.nfl", "anotacao3"},
    {"data/4.nfl", "anotacao4"},
    {"data/5.nfl", "anotacao5"},
    {"data/6.nfl", "anotacao6"},
    {"data/7.nfl", "anotacao7"},
    {"data/8.nfl", "anotacao8"},
    {"data/hist.nfl", "historico"},
    {"data/conf/path.dat", "caminho_salvar"},
    {"data/conf/restore.dat", "restaurar_aux"},
};

// Written when the window closes, in this order.
inline constexpr StoredFile kWrittenOnClose[] = {
    {"bkp_conversor.txt", "Memo1"},
    {"data/1.nfl", "anotacao1"},
    {"data/2.nfl", "anotacao2"},
    {"data/3.nfl", "anotacao3"},
    {"data/4.nfl", "anotacao4"},
    {"data/5.nfl", "anotacao5"},
    {"data/6.nfl", "anotacao6"},
    {"data/7.nfl", "anotacao7"},
    {"data/8.nfl", "anotacao8"},
};

inline constexpr std::string_view kHistoryFile = "data/hist.nfl";
inline constexpr std::string_view kPadBackupFile = "bkp_conversor.txt";
inline constexpr std::string_view kDividerFile = "data/conf/split.dat";
inline constexpr std::string_view kSavePathFile = "data/conf/path.dat";
inline constexpr std::string_view kRestoreFile = "data/conf/restore.dat";
inline constexpr std::string_view kDefaultPadFile = "texto.txt";

// "data/N.nfl", the file of note n (1..8).
std::string noteFile(int n);

// Creates the folder if it is missing. A failure is not reported: the writes into the folder
// fail later with their own message. Returns whether the folder exists afterwards.
bool ensureFolder(std::string_view path);

bool folderExists(std::string_view path);

// Removes what an interrupted write of a stored file left behind: ".<name>.<digits>.tmp" beside
// it. Such a file never holds the only copy of anything, since a write counts only once its
// temporary file has taken the stored file's place.
void removeStaleTemporaryFiles();

}  // namespace quillmark::storage
