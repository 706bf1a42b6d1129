// Module path from GetModuleFileNameW.
#include "platform/platform.h"

#include <windows.h>

namespace platform {

std::wstring modulePath() {
    // Long paths do not fit MAX_PATH: grow until the name is not cut.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return L"";
        if (length < buffer.size()) return buffer.substr(0, length);
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring removeFileSpec(const std::wstring& path) {
    // Windows takes either separator.
    const size_t slash = path.find_last_of(L"/\\");
    if (slash == std::wstring::npos) return L"";
    // Keep a root: "C:\" or "\".
    if (slash == 0 || (slash == 2 && path[1] == L':')) return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

}  // namespace platform
