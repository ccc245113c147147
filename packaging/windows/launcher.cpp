// SPDX-License-Identifier: GPL-3.0-or-later
// quillmark-launcher.exe: what the installer's shortcuts start. Quillmark keeps its notes below
// the folder it starts in, and Program Files is no folder an ordinary user can write; so this
// makes the user's Documents\Quillmark when it is missing and starts quillmark.exe, from its own
// folder, in it, with the arguments it was given. A shortcut's "Start in" cannot do this: a
// missing folder there stops the start, and the folder would have to exist for every user.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <string>

namespace {

const wchar_t kTitle[] = L"Quillmark";

std::wstring systemText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring result = length ? std::wstring(text, length) : L"Erro " + std::to_wstring(error);
    LocalFree(text);
    while (!result.empty() && (result.back() == L'\n' || result.back() == L'\r')) result.pop_back();
    return result;
}

int fail(const std::wstring& what, DWORD error) {
    const std::wstring text = what + L"\n\n" + systemText(error);
    MessageBoxW(nullptr, text.c_str(), kTitle, MB_OK | MB_ICONERROR);
    return 1;
}

// The user's Documents folder, wherever it has been moved to, with Quillmark below it.
std::wstring notesFolder(HRESULT& status) {
    wchar_t* documents = nullptr;
    status = SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_CREATE, nullptr, &documents);
    std::wstring folder = SUCCEEDED(status) ? std::wstring(documents) + L"\\Quillmark" : std::wstring();
    CoTaskMemFree(documents);
    return folder;
}

// What follows the program's own name on the command line, as Windows splits the first word:
// up to the closing quote, or to the first blank.
const wchar_t* argumentsOf(const wchar_t* line) {
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"') ++line;
        if (*line) ++line;
    } else {
        while (*line && *line != L' ' && *line != L'\t') ++line;
    }
    while (*line == L' ' || *line == L'\t') ++line;
    return line;
}

std::wstring programBeside() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L'\\') + 1) + L"quillmark.exe";
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    HRESULT status = S_OK;
    const std::wstring folder = notesFolder(status);
    if (folder.empty()) return fail(L"Não foi possível encontrar a pasta Documentos.", DWORD(status));
    if (!CreateDirectoryW(folder.c_str(), nullptr)) {
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(folder.c_str());
        if (error != ERROR_ALREADY_EXISTS || attributes == INVALID_FILE_ATTRIBUTES ||
            !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return fail(L"Não foi possível criar a pasta \"" + folder + L"\".", error);
    }

    const std::wstring program = programBeside();
    std::wstring commandLine = L"\"" + program + L"\"";
    if (const wchar_t* arguments = argumentsOf(GetCommandLineW()); *arguments) commandLine += L" " + std::wstring(arguments);

    // The shortcut's "Run" (normal, minimized, maximized) goes on to the program.
    STARTUPINFOW own{};
    GetStartupInfoW(&own);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = own.dwFlags & STARTF_USESHOWWINDOW;
    startup.wShowWindow = own.wShowWindow;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                        &startup, &process))
        return fail(L"Não foi possível iniciar \"" + program + L"\".", GetLastError());
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}
