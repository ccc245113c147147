// SPDX-License-Identifier: GPL-3.0-or-later
// Other running programs, and the console, on Windows.
#include "platform/process.h"

#include <cstdio>

#include "platform/windows_api.h"

namespace quillmark::platform {

void allowToComeForward(std::int64_t pid) { AllowSetForegroundWindow(DWORD(pid)); }

void useParentConsole() {
    // Output sent to a file or a pipe already goes there.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    SetConsoleOutputCP(CP_UTF8);
    static_cast<void>(std::freopen("CONOUT$", "w", stdout));
}

bool startedInsideUnpackedArchive() {
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) return false;
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::current_path(ec);
    return !ec && insideUnpackedArchive(folder, std::filesystem::path(std::wstring(temp, length)));
}

}  // namespace quillmark::platform
