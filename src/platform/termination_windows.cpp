// SPDX-License-Identifier: GPL-3.0-or-later
// Termination requests on Windows: the end of the session reaches the window (WM_QUERYENDSESSION),
// and a program without a console gets no Ctrl+C. An installer asks through a window of its own.
#include "platform/termination.h"

#include "platform/windows_api.h"

#include <string>
#include <utility>

namespace quillmark::platform {
namespace {

std::function<void()>& installerHandler() {
    static std::function<void()> handler;
    return handler;
}

LRESULT CALLBACK installerRequestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_CLOSE) return DefWindowProcW(window, message, wParam, lParam);
    // The window stays until the program ends: the installer waits for it to go.
    if (installerHandler()) installerHandler()();
    return 0;
}

std::wstring programPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) return path.substr(0, length);
        path.resize(path.size() * 2);
    }
}

}  // namespace

int watchTerminationRequests() { return -1; }

void drainTerminationRequests(int) {}

bool watchInstallerRequests(std::function<void()> handler) {
    static HWND window = nullptr;
    installerHandler() = std::move(handler);
    if (window) return true;
    const std::wstring path = programPath();
    if (path.empty()) return false;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = installerRequestProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kInstallerRequestClass;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    // A message-only window: never shown, found by FindWindowEx below HWND_MESSAGE.
    window = CreateWindowExW(0, kInstallerRequestClass, path.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             windowClass.hInstance, nullptr);
    return window != nullptr;
}

}  // namespace quillmark::platform
