// SPDX-License-Identifier: GPL-3.0-or-later
// The stored files and their folders, relative to the working directory. Which text area each
// file holds is the window's business (ui/stored_areas.h).
#pragma once

#include <string>
#include <string_view>

namespace quillmark::storage {

inline constexpr std::string_view kDataFolder = "data";
inline constexpr std::string_view kSettingsFolder = "data/conf";

inline constexpr std::string_view kHistoryFile = "data/hist.nfl";
inline constexpr std::string_view kPadBackupFile = "bkp_conversor.txt";
inline constexpr std::string_view kDividerFile = "data/conf/split.dat";
inline constexpr std::string_view kSavePathFile = "data/conf/path.dat";
inline constexpr std::string_view kRestoreFile = "data/conf/restore.dat";
// Spelling: whether it is on ("s" or "n", as restore.dat), and the words the user added (UTF-8,
// one a line).
inline constexpr std::string_view kSpellingFile = "data/conf/ortografia.dat";
inline constexpr std::string_view kOwnWordsFile = "data/conf/dicionario.txt";
inline constexpr std::string_view kDefaultPadFile = "texto.txt";
inline constexpr std::string_view kNoteFiles[] = {"data/1.nfl", "data/2.nfl", "data/3.nfl", "data/4.nfl",
                                                  "data/5.nfl", "data/6.nfl", "data/7.nfl", "data/8.nfl"};
// What a save at the end of the desktop's session could not write, for the next start to show.
inline constexpr std::string_view kSessionEndNoticeFile = "data/aviso.txt";

// Every file kept in the data folder or beside it.
inline constexpr std::string_view kStoredFiles[] = {
    kDividerFile, kPadBackupFile, kNoteFiles[0], kNoteFiles[1], kNoteFiles[2], kNoteFiles[3], kNoteFiles[4],
    kNoteFiles[5], kNoteFiles[6], kNoteFiles[7], kHistoryFile, kSavePathFile, kRestoreFile, kSessionEndNoticeFile,
    kSpellingFile, kOwnWordsFile,
};


// The recovery journals, readable by their owner alone.
inline constexpr std::string_view kRecoveryFolder = "data/recuperacao";
// "data/recuperacao/<file name>.journal", the recovery journal of a stored file.
std::string journalFile(std::string_view stored);

// Where the bytes of a damaged file (a stored file or a journal) are kept before it is read as
// text: "<path>.danificado-<stamp>", with "-2", "-3" ... while the name is taken, so that no
// earlier copy is ever replaced. `stamp` is "YYYYMMDD-HHMMSS".
std::string damagedCopyName(std::string_view path, std::string_view stamp);
// Where unsaved text that cannot go back into its area is kept: "<path>.recuperado-<stamp>", the
// same way.
std::string recoveredCopyName(std::string_view path, std::string_view stamp);

// Creates the folder if it is missing. A failure is not reported: the writes into the folder
// fail later with their own message. Returns whether the folder exists afterwards.
bool ensureFolder(std::string_view path);

bool folderExists(std::string_view path);

// Removes what an interrupted write of a stored file, of its journal, or of a copy of either left behind:
// ".<name>.<digits>.tmp" beside it. Such a file never holds the only copy of anything, since a write counts only once its
// temporary file has taken the stored file's place.
void removeStaleTemporaryFiles();

}  // namespace quillmark::storage
