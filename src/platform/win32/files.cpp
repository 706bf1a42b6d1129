// Whole-file reads and replacements over CreateFileW, ReadFile and MoveFileExW; paths arrive
// in UTF-8 and are opened by their wide names.
#include "platform/platform.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace platform {
namespace {

// Reads files into strings, replaces files through a temporary neighbour that is renamed over the
// target, writes output files in pieces, and deletes chosen files from a folder. Both readers
// share readRegularFile and differ only in what happens above the size bound. Failed Win32 calls
// become a Status, usually with the system's own message in reason, its trailing line break and
// full stop cut off. An OutputFile must be opened before it is written; its handle is -1 while
// nothing is open, and open, write and close all rely on that.
std::string errorText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring words = length ? std::wstring(text, length) : L"system error " + std::to_wstring(error);
    LocalFree(text);
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L'.')) words.pop_back();
    return toUtf8(words);
}

// Several system errors share one status: a file that another process has locked reports
// kStatusAccessDenied, just as missing rights do. Codes not listed become kStatusFail.
Status statusFromError(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return kStatusFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY: return kStatusPathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return kStatusAccessDenied;
    default: return kStatusFail;
    }
}

// Closes the handle on every return path. Empty is INVALID_HANDLE_VALUE, not null, because that is
// what CreateFileW returns on failure.
struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

// Files that are useful only whole are refused when larger than maxBytes; others are cut there.
Status readRegularFile(const std::string& path, std::string& bytes, std::string& reason, size_t maxBytes,
                       bool refuseLarger) {
    bytes.clear();
    reason.clear();
    const std::wstring name = fromUtf8(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    // Without this check CreateFileW would refuse a directory with a plain access error. A missing
    // file passes through, so that the open below reports the precise cause.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        reason = "Is a directory";
        return kStatusAccessDenied;
    }
    // Others may keep writing or replace the file while it is read, as on Linux.
    Handle file{CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        reason = errorText(error);
        return statusFromError(error);
    }
    // Names such as NUL or a pipe open successfully but have no fixed end or size, so only disk
    // files go on.
    if (GetFileType(file.h) != FILE_TYPE_DISK) {
        reason = "Not a regular file";
        return kStatusAccessDenied;
    }
    LARGE_INTEGER size{};
    // Refuses early, before anything is read. If the size cannot be had, the bound in the loop
    // still holds.
    if (refuseLarger && GetFileSizeEx(file.h, &size) && uint64_t(size.QuadPart) > maxBytes) {
        reason = "File too large";
        return kStatusBufferTooSmall;
    }
    // One byte beyond the bound tells a file that grew meanwhile.
    const size_t limit = refuseLarger ? maxBytes + 1 : maxBytes;
    char chunk[64 * 1024];
    while (bytes.size() < limit) {
        DWORD n = 0;
        // With maxBytes 100000 and refuseLarger the limit is 100001: the first read asks for 65536
        // bytes and the next for 34465. The chunk size also keeps the count within a DWORD.
        const DWORD want = static_cast<DWORD>(std::min(sizeof chunk, limit - bytes.size()));
        if (!ReadFile(file.h, chunk, want, &n, nullptr)) {
            reason = errorText(GetLastError());
            bytes.clear();
            return kStatusFail;
        }
        if (n == 0) break;
        bytes.append(chunk, n);
    }
    if (refuseLarger && bytes.size() > maxBytes) {
        bytes.clear();
        reason = "File too large";
        return kStatusBufferTooSmall;
    }
    return kStatusOk;
}

}  // namespace

// A longer file still gives kStatusOk with its first maxBytes bytes, so the status alone does not
// tell that it was cut.
Status readWholeFile(const std::string& path, std::string& bytes, std::string& reason, size_t maxBytes) {
    return readRegularFile(path, bytes, reason, maxBytes, false);
}

Status readSmallFile(const std::string& path, std::string& bytes, std::string& reason, size_t maxBytes) {
    // The bound stays below SIZE_MAX because maxBytes + 1 would otherwise wrap to 0, and the loop
    // would then return an empty string as a success.
    return readRegularFile(path, bytes, reason, std::min(maxBytes, SIZE_MAX - 1), true);
}

// The old file keeps its content until the final rename, so a failed write does not leave it half
// written. At most one missing folder level is created, the one directly above the file.
Status replaceWholeFile(const std::string& path, const std::string& bytes, std::string& reason) {
    reason.clear();
    const std::wstring name = fromUtf8(path);
    const size_t slash = name.find_last_of(L"/\\");
    // A bare name or one directly under the root, such as "\a.txt", has no folder to create.
    if (slash != std::wstring::npos && slash > 0) {
        const std::wstring folder = name.substr(0, slash);
        if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            reason = errorText(GetLastError());
            return kStatusFail;
        }
    }
    // A name of this process's own, so that two starts writing the same file do not mix.
    const std::wstring temporary = name + L".tmp" + std::to_wstring(GetCurrentProcessId());
    {
        // Made afresh, as on Linux: a leftover of a killed run is deleted and the name tried again.
        Handle file;
        for (int attempt = 0; attempt < 3 && file.h == INVALID_HANDLE_VALUE; ++attempt) {
            // CREATE_NEW fails when the name exists, which is what leads to the deletion and retry
            // below.
            file.h =
                CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file.h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) DeleteFileW(temporary.c_str());
            else break;
        }
        if (file.h == INVALID_HANDLE_VALUE) {
            reason = errorText(GetLastError());
            return kStatusFail;
        }
        size_t written = 0;
        while (written < bytes.size()) {
            DWORD n = 0;
            // WriteFile counts in a DWORD, so large data goes in pieces of at most 1 GiB: 3 GiB
            // takes at least three writes.
            const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - written, 1u << 30));
            if (!WriteFile(file.h, bytes.data() + written, want, &n, nullptr) || n == 0) {
                reason = n == 0 ? "nothing written" : errorText(GetLastError());
                // The file was opened without sharing, so it must be closed before it can be
                // deleted. Resetting h keeps the destructor from closing it again.
                CloseHandle(file.h);
                file.h = INVALID_HANDLE_VALUE;
                DeleteFileW(temporary.c_str());
                return kStatusFail;
            }
            written += n;
        }
    }
    // The block above has ended and closed the temporary; while its unshared handle was open, this
    // rename would fail.
    if (!MoveFileExW(temporary.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        reason = errorText(GetLastError());
        DeleteFileW(temporary.c_str());
        return kStatusFail;
    }
    return kStatusOk;
}

// Closes whatever out held, so out must carry -1 or a live handle on entry. An existing file is
// emptied, and after a failure out stays closed.
Status openOutputFile(const std::string& path, OutputFile& out, std::string& reason) {
    closeOutputFile(out);
    reason.clear();
    HANDLE file =
        CreateFileW(fromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        reason = errorText(error);
        return statusFromError(error);
    }
    out.handle = reinterpret_cast<intptr_t>(file);
    return kStatusOk;
}

// After a failure part of bytes may already be in the file, and the file stays open until
// closeOutputFile.
Status writeOutputFile(OutputFile& file, const std::string& bytes) {
    if (file.handle == -1) return kStatusFail;
    const HANDLE handle = reinterpret_cast<HANDLE>(file.handle);
    size_t written = 0;
    while (written < bytes.size()) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - written, 1u << 30));
        if (!WriteFile(handle, bytes.data() + written, want, &n, nullptr)) return statusFromError(GetLastError());
        if (n == 0) return kStatusFail;
        written += n;
    }
    return kStatusOk;
}

void closeOutputFile(OutputFile& file) {
    if (file.handle != -1) CloseHandle(reinterpret_cast<HANDLE>(file.handle));
    // Makes a second close, or the one at the start of openOutputFile, do nothing.
    file.handle = -1;
}

void removeFilesInFolder(const std::string& folder, const std::function<bool(const std::string& name)>& remove) {
    const std::wstring name = fromUtf8(folder);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    // A junction or symbolic link is left alone, since the deletions would otherwise happen in the
    // folder it points to.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((name + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        // Subfolders, "." and ".." are skipped; continue still runs FindNextFileW in the loop's
        // condition.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (remove(toUtf8(found.cFileName))) DeleteFileW((name + L"\\" + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace platform
