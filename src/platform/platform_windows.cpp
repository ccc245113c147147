// SPDX-License-Identifier: GPL-3.0-or-later
// The platform layer on Windows: the system's ANSI code page, the system's texts for errors,
// files read while other writers are kept out and replaced through ReplaceFileW.
#include "platform/platform.h"

#include "platform/append_file.h"
#include "platform/windows_api.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <cstdint>
#include <cwctype>
#include <random>


namespace quillmark::platform {
namespace fs = std::filesystem;
namespace {

// The conversion and file functions take int and DWORD sizes; larger work goes in pieces.
constexpr std::size_t kPiece = std::size_t{1} << 30;

// Virus scanners and indexers open a file that has just been written for a moment; the replace
// is tried again a few times before it counts as failed (about a second in all).
constexpr DWORD kRetryDelaysMs[] = {50, 100, 200, 300, 400};

[[noreturn]] void fail(SystemError::Step step, DWORD code) {
    throw SystemError{step, static_cast<int>(code)};
}

const wchar_t* wide(std::u16string_view text) { return reinterpret_cast<const wchar_t*>(text.data()); }

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { close(); }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    bool close() {
        const bool ok = !valid() || CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE handle_;
};

// Closes the handle and, unless released, deletes the file it was created as.
class TempFile {
public:
    TempFile(HANDLE handle, fs::path path) : handle_(handle), path_(std::move(path)) {}
    ~TempFile() {
        handle_.close();
        if (!released_) DeleteFileW(path_.c_str());
    }
    HANDLE handle() const { return handle_.get(); }
    const fs::path& path() const { return path_; }
    bool close() { return handle_.close(); }
    void release() { released_ = true; }

private:
    Handle handle_;
    fs::path path_;
    bool released_ = false;
};

bool present(const fs::path& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A name beside the target that no file has yet: ".<name>.<random>.<suffix>".
fs::path nameBeside(const fs::path& target, const wchar_t* suffix) {
    static std::mt19937_64 random = [] {
        std::random_device device;
        LARGE_INTEGER counter{};
        QueryPerformanceCounter(&counter);
        return std::mt19937_64(device() ^ (std::uint64_t(GetCurrentProcessId()) << 32) ^
                               std::uint64_t(counter.QuadPart));
    }();
    std::wstring name = L".";
    name += target.filename().wstring();
    name += L'.';
    name += std::to_wstring(random() % 1000000000);
    name += L'.';
    name += suffix;
    return target.has_parent_path() ? target.parent_path() / name : fs::path(name);
}

// The file a symbolic link (or another name surrogate) leads to; any other path as it is.
fs::path followLink(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
    Handle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) fail(SystemError::Step::Create, GetLastError());  // a link to nothing
    std::wstring final(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(file.get(), final.data(), DWORD(final.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) fail(SystemError::Step::Create, GetLastError());
        if (length < final.size()) {
            final.resize(length);
            return final;
        }
        final.resize(length);  // too small: length is the size needed
    }
}

// NUL, CON, COM1 and the like, in any folder: the device, not a file of that name.
bool reservedDeviceName(const fs::path& path) {
    std::wstring name = path.filename().wstring();
    while (!name.empty() && (name.back() == L' ' || name.back() == L'.')) name.pop_back();
    for (wchar_t& c : name) c = towupper(c);
    static const wchar_t* const kNames[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* reserved : kNames)
        if (name == reserved) return true;
    return name.size() == 4 && (name.starts_with(L"COM") || name.starts_with(L"LPT")) && name[3] >= L'1' &&
           name[3] <= L'9';
}

// A device or a pipe would take the bytes (or be replaced by a file of its name): only a file on
// a disk is replaced. Opened without access rights, which reads and writes nothing.
bool onDisk(const fs::path& path) {
    if (reservedDeviceName(path)) return false;
    Handle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return !file.valid() || GetFileType(file.get()) == FILE_TYPE_DISK;
}

TempFile createBeside(const fs::path& target) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path name = nameBeside(target, L"tmp");
        const HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return TempFile(handle, std::move(name));
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) fail(SystemError::Step::Create, error);
    }
    fail(SystemError::Step::Create, ERROR_FILE_EXISTS);
}

void writeAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), DWORD(std::min(bytes.size(), kPiece)), &written, nullptr))
            fail(SystemError::Step::Write, GetLastError());
        if (written == 0) fail(SystemError::Step::Write, ERROR_DISK_FULL);
        bytes.remove_prefix(written);
    }
}

bool transient(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_UNABLE_TO_REMOVE_REPLACED || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
}

// File systems without ReplaceFileW (some network shares) answer with one of these.
bool unsupported(DWORD error) {
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

// After a failed ReplaceFileW the old file may stand under the backup name: it goes back.
void restoreFromBackup(const fs::path& target, const fs::path& backup) {
    if (!present(backup)) return;
    if (present(target)) {
        DeleteFileW(backup.c_str());
    } else {
        MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    }
}

// The new file takes the old one's place. ReplaceFileW keeps the old file's attributes, security
// and creation time; its backup name is what lets a replace that fails half-way be undone.
void putInPlace(const fs::path& target, const fs::path& temp, bool targetExists) {
    for (std::size_t attempt = 0;; ++attempt) {
        DWORD error = ERROR_SUCCESS;
        if (targetExists) {
            const fs::path backup = nameBeside(target, L"bak");
            if (ReplaceFileW(target.c_str(), temp.c_str(), backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS,
                             nullptr, nullptr)) {
                DeleteFileW(backup.c_str());
                return;
            }
            error = GetLastError();
            restoreFromBackup(target, backup);
            if (unsupported(error)) {
                if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                    return;
                error = GetLastError();
            }
        } else {
            if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return;
            error = GetLastError();
            if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
                targetExists = true;  // another program made it meanwhile
                continue;
            }
        }
        if (!transient(error) || attempt >= std::size(kRetryDelaysMs)) fail(SystemError::Step::Replace, error);
        Sleep(kRetryDelaysMs[attempt]);
    }
}

std::string utf8Of(const wchar_t* text, int length) {
    if (length <= 0) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace

std::size_t appendAnsi(std::string_view bytes, bool last, std::u16string& out) {
    const UINT codePage = GetACP();
    CPINFO info{};
    if (!last && !(GetCPInfo(codePage, &info) && info.MaxCharSize == 1)) {
        // A line feed is never part of a two-byte character.
        const std::size_t feed = bytes.rfind('\n');
        bytes = bytes.substr(0, feed == std::string_view::npos ? 0 : feed + 1);
    }
    const std::size_t used = bytes.size();
    while (!bytes.empty()) {
        std::size_t take = std::min(bytes.size(), kPiece);
        if (take < bytes.size()) {
            const std::size_t feed = bytes.substr(0, take).rfind('\n');
            if (feed != std::string_view::npos) take = feed + 1;
        }
        const int length = int(take);
        const int size = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
        if (size > 0) {
            const std::size_t at = out.size();
            out.resize(at + std::size_t(size));
            MultiByteToWideChar(codePage, 0, bytes.data(), length, reinterpret_cast<LPWSTR>(out.data() + at), size);
        }
        bytes.remove_prefix(take);
    }
    return used;
}

std::u16string decodeAnsi(std::string_view bytes) {
    std::u16string out;
    appendAnsi(bytes, true, out);
    return out;
}

std::optional<std::string> encodeAnsiExact(std::u16string_view text) {
    if (text.empty()) return std::string();
    if (text.size() > INT_MAX) return std::nullopt;  // written as UTF-8 instead, which loses nothing
    const UINT codePage = GetACP();
    const int length = int(text.size());
    // No best fit: a character the code page lacks is not exact, so the text is stored as UTF-8.
    DWORD flags = codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultOut = codePage == CP_UTF8 ? nullptr : &usedDefault;
    int size = WideCharToMultiByte(codePage, flags, wide(text), length, nullptr, 0, nullptr, usedDefaultOut);
    if (size <= 0 && GetLastError() == ERROR_INVALID_FLAGS) {  // code pages that take no flags
        flags = 0;
        size = WideCharToMultiByte(codePage, flags, wide(text), length, nullptr, 0, nullptr, usedDefaultOut);
    }
    if (size <= 0 || usedDefault) return std::nullopt;
    std::string bytes(std::size_t(size), '\0');
    if (WideCharToMultiByte(codePage, flags, wide(text), length, bytes.data(), size, nullptr, usedDefaultOut) != size ||
        usedDefault)
        return std::nullopt;
    // Some code pages map a character to bytes that read back as another one without using the
    // default character; only a text that comes back the same is exact.
    if (decodeAnsi(bytes) != text) return std::nullopt;
    return bytes;
}

bool ansiOneCharacterPerByte() {
    CPINFO info{};
    return GetCPInfo(GetACP(), &info) && info.MaxCharSize == 1;
}

bool appendAnsiExact(std::u16string_view text, std::string& out) {
    const std::optional<std::string> bytes = encodeAnsiExact(text);
    if (!bytes) return false;
    out += *bytes;
    return true;
}

std::string systemErrorText(int code) {
    if (code == kNotARegularFile) return "Não é um arquivo comum";
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        DWORD(code), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::string text = utf8Of(buffer, int(length));
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (text.empty()) text = "Erro do sistema " + std::to_string(DWORD(code));
    return text;
}

bool readFileInPieces(const fs::path& path, std::size_t maxBytes, const std::function<void(std::size_t)>& sized,
                      const std::function<void(std::string_view)>& piece) {
    // Sharing for reading only: a program that holds the file open for writing makes this fail,
    // and none can open it for writing while it is read.
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) fail(SystemError::Step::Open, GetLastError());
    // A pipe or a device (CON, COM1) may make a read wait for ever or never end.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) fail(SystemError::Step::Open, kNotARegularFile);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) fail(SystemError::Step::Open, GetLastError());
    if (std::uint64_t(size.QuadPart) > maxBytes) return false;

    sized(std::size_t(size.QuadPart));
    const std::unique_ptr<char[]> buffer(new char[kReadPiece]);
    std::size_t total = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer.get(), DWORD(kReadPiece), &got, nullptr))
            fail(SystemError::Step::Open, GetLastError());
        if (got == 0) return true;
        total += got;
        if (total > maxBytes) return false;
        piece(std::string_view(buffer.get(), got));
    }
}

std::string briefErrorText(int code) {
    switch (code) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return "disco cheio";
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: return "sem permissão";
        case ERROR_WRITE_PROTECT: return "disco só de leitura";
        case ERROR_PATH_NOT_FOUND:
        case ERROR_FILE_NOT_FOUND: return "a pasta não existe";
        case ERROR_CRC:
        case ERROR_IO_DEVICE: return "erro do disco";
        default: return systemErrorText(code);
    }
}

namespace {

// Writes what `fill` makes into the temporary file and gets it to the disk, closed.
void fillAndSync(TempFile& temp, const std::function<void(ByteSink&)>& fill) {
    struct Sink final : ByteSink {
        HANDLE file;
        explicit Sink(HANDLE f) : file(f) {}
        void write(std::string_view bytes) override { writeAll(file, bytes); }
        void restart() override {
            if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(file))
                fail(SystemError::Step::Write, GetLastError());
        }
    } sink(temp.handle());
    fill(sink);
    if (!FlushFileBuffers(temp.handle())) fail(SystemError::Step::Write, GetLastError());
    if (!temp.close()) fail(SystemError::Step::Write, GetLastError());
}

}  // namespace

void replaceJournal(const fs::path& path, const std::function<void(ByteSink&)>& fill) {
    TempFile temp = createBeside(path);
    fillAndSync(temp, fill);
    // A move renames over the entry at the name, a link included, and never follows it.
    if (!MoveFileExW(temp.path().c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail(SystemError::Step::Replace, GetLastError());
    temp.release();
}

void replaceFileContents(const fs::path& path, const std::function<void(ByteSink&)>& fill) {
    const fs::path target = followLink(path);
    if (!onDisk(target)) fail(SystemError::Step::Create, kNotARegularFile);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool targetExists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!targetExists) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) fail(SystemError::Step::Create, error);  // no folder, a bad name
    } else if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
        // Refused here, as opening the file for writing would be: a replace might not ask.
        fail(SystemError::Step::Create, ERROR_ACCESS_DENIED);
    }

    TempFile temp = createBeside(target);
    fillAndSync(temp, fill);
    // ReplaceFileW should carry these over itself; not every implementation of it does, and the
    // fallback move would not.
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (targetExists && (attributes & kKept)) SetFileAttributesW(temp.path().c_str(), attributes & kKept);
    putInPlace(target, temp.path(), targetExists);
    temp.release();
}

// Large pages on Windows need a privilege that programs are not given; nothing to ask.
void preferLargePages(void*, std::size_t) {}

bool isTitleBarDoubleClick(const void* message) {
    const auto* msg = static_cast<const MSG*>(message);
    return msg->message == WM_NCLBUTTONDBLCLK && msg->wParam == HTCAPTION;
}

}  // namespace quillmark::platform
