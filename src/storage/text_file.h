// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing whole files, with the messages the user sees when that fails.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "storage/codec.h"

namespace quillmark::storage {

// All bytes of a file. Throws FileError "Cannot open file ...", or CapacityError when the file
// holds more than maxBytes.
std::string readFile(const std::filesystem::path& path,
                     std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

// The same bytes handed over in pieces, in order, none of them held after its call: for files
// read as they come. Throws as readFile does.
void readInPieces(const std::filesystem::path& path, std::size_t maxBytes,
                  const std::function<void(std::string_view)>& piece);

// Replaces the file's contents safely: a failure at any point leaves the old file as it was.
// Throws FileError "Cannot create file ..." or "Stream write error".
void writeFile(const std::filesystem::path& path, std::string_view bytes);

// The same for text, through the codec, read piece by piece so that the file is never held
// whole beside its text. The text has room to grow by an eighth before it must move.
std::u16string readTextFile(const std::filesystem::path& path,
                            std::size_t maxBytes = std::numeric_limits<std::size_t>::max());
DecodedText readTextFileChecked(const std::filesystem::path& path,
                                std::size_t maxBytes = std::numeric_limits<std::size_t>::max());
// readTextFileChecked for a text that can hold at most `maxCharacters`: throws CapacityError for
// a file that decodes to more, before reading further than its first piece where its size and
// its byte order mark alone show it (a file without a mark, in a code page of one byte per
// character, larger than the capacity in bytes), otherwise once decoded.
DecodedText readTextFileWithin(const std::filesystem::path& path, std::size_t maxCharacters);
void writeTextFile(const std::filesystem::path& path, std::u16string_view text);

// The full path of a file as messages name it.
std::string fullPath(const std::filesystem::path& path);

}  // namespace quillmark::storage
