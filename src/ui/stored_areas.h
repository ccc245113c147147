// SPDX-License-Identifier: GPL-3.0-or-later
// Which stored file holds which text area of the window, by the area's object name.
#pragma once

#include <span>
#include <string_view>

#include "storage/data_folder.h"

namespace quillmark {

struct StoredArea {
    std::string_view path;
    std::string_view area;
};

// Read at start, in this order; a file that does not exist leaves its area empty.
inline constexpr StoredArea kReadAtStart[] = {
    {storage::kDividerFile, "texto_divisor"},
    {storage::kPadBackupFile, "Memo1"},
    {storage::kNoteFiles[0], "anotacao1"},
    {storage::kNoteFiles[1], "anotacao2"},
    {storage::kNoteFiles[2], "anotacao3"},
    {storage::kNoteFiles[3], "anotacao4"},
    {storage::kNoteFiles[4], "anotacao5"},
    {storage::kNoteFiles[5], "anotacao6"},
    {storage::kNoteFiles[6], "anotacao7"},
    {storage::kNoteFiles[7], "anotacao8"},
    {storage::kHistoryFile, "historico"},
    {storage::kSavePathFile, "caminho_salvar"},
    {storage::kRestoreFile, "restaurar_aux"},
    {storage::kSpellingFile, "ortografia_aux"},
};

// Written when the window closes, in this order: the pad and the eight notes, as they are read.
inline constexpr std::span<const StoredArea> kWrittenOnClose = std::span(kReadAtStart).subspan(1, 9);
static_assert(kWrittenOnClose.front().area == "Memo1" && kWrittenOnClose.back().area == "anotacao8");
// The eight notes, which Salvar on the notes page writes.
inline constexpr std::span<const StoredArea> kNotes = std::span(kReadAtStart).subspan(2, 8);
static_assert(kNotes.front().area == "anotacao1" && kNotes.back().area == "anotacao8");
// Those whose unsaved text a recovery journal keeps: the pad, the notes and the history (the
// settings boxes are written at once by OK).
inline constexpr std::span<const StoredArea> kJournaled = std::span(kReadAtStart).subspan(1, 10);
static_assert(kJournaled.front().area == "Memo1" && kJournaled.back().area == "historico");

}  // namespace quillmark
