// Module path from /proc/self/exe.
#include "platform/platform.h"

#include <unistd.h>

#include <climits>

namespace platform {

// Finds the running executable through its /proc link and cuts paths back to their folder; an
// empty string means failure or a path without a separator.
std::wstring modulePath() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0) return L"";
    // readlink adds no terminating zero, so the length bounds the string.
    return fromUtf8(std::string(buffer, static_cast<size_t>(length)));
}

std::wstring removeFileSpec(const std::wstring& path) {
    const size_t slash = path.find_last_of(kPathSeparator);
    if (slash == std::wstring::npos) return L"";
    if (slash == 0) return path.substr(0, 1);  // keep the root
    return path.substr(0, slash);
}

}  // namespace platform
