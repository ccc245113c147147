// SPDX-License-Identifier: GPL-3.0-or-later
// Other running programs, and the console, on Windows.
#include "platform/process.h"

#include <cstdio>

#include "platform/windows_api.h"

namespace quillmark::platform {

void allowToComeForward(std::int64_t pid) { AllowSetForegroundWindow(DWORD(pid)); }

void useParentConsole() {
    // Output sent to a file or a pipe already goes there; the rest goes to the parent's console.
    const auto redirected = [](DWORD which) {
        const HANDLE handle = GetStdHandle(which);
        return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
    };
    const bool out = redirected(STD_OUTPUT_HANDLE), err = redirected(STD_ERROR_HANDLE);
    if (out && err) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    SetConsoleOutputCP(CP_UTF8);
    if (!out) static_cast<void>(std::freopen("CONOUT$", "w", stdout));
    if (!err) static_cast<void>(std::freopen("CONOUT$", "w", stderr));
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
