// SPDX-License-Identifier: GPL-3.0-or-later
// The system's own words in the error messages the window shows, and paths as it writes them:
// POSIX says "Permission denied", Windows "Access is denied." (Wine "Access denied."), and
// Windows paths take backslashes.
#pragma once

#include <QDir>
#include <QString>

#ifdef _WIN32
#include <windows.h>
#endif

namespace quillmark::testing {

inline bool underWine() {
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

// What the system says of a file it may not open, and of one that is not there.
inline QString accessDenied() {
#ifdef _WIN32
    return underWine() ? "Access denied." : "Access is denied.";
#else
    return "Permission denied.";
#endif
}
// Windows refuses to open a folder as a file with the words it has for any refusal.
inline QString isADirectory() {
#ifdef _WIN32
    return accessDenied();
#else
    return "Is a directory.";
#endif
}
inline QString fileNotFound() {
#ifdef _WIN32
    return underWine() ? "File not found." : "The system cannot find the file specified.";
#else
    return "No such file or directory.";
#endif
}

inline QString cannotOpen(const QString& path, const QString& reason) {
    return "Cannot open file \"" + QDir::toNativeSeparators(path) + "\". " + reason;
}
inline QString cannotCreate(const QString& path, const QString& reason) {
    return "Cannot create file \"" + QDir::toNativeSeparators(path) + "\". " + reason;
}

}  // namespace quillmark::testing
