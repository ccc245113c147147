// SPDX-License-Identifier: GPL-3.0-or-later
// Windows-1252, the ANSI code page of Western European Windows, as Windows itself maps it: the
// ANSI code page on the other systems.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmark::platform {

// Every one of the 256 bytes has a character; the five bytes the code page leaves undefined
// (81, 8D, 8F, 90, 9D) map to the C1 controls of the same value, as Windows does.
std::u16string decodeWindows1252(std::string_view bytes);
void appendWindows1252Text(std::string_view bytes, std::u16string& out);  // decoded onto the end of out

// The bytes of `text`, or nothing when a character has no exact byte (no best fit, no '?').
std::optional<std::string> encodeWindows1252(std::u16string_view text);
// The same onto the end of `out`; false, with `out` in no particular state, when not exact.
bool appendWindows1252Bytes(std::u16string_view text, std::string& out);

}  // namespace quillmark::platform
