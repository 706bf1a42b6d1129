// Error reporting: the log line, the status text and the message box of a failing call.
#include "core/status.h"
#include "core/game_state.h"
#include "core/log.h"

#include <cwchar>
#include <cwctype>

namespace core {

Status lastStatus = kStatusOk;

namespace {

// The sentences the system gives for the failures our own code reports.
const wchar_t* systemText(Status status) {
    switch (static_cast<uint32_t>(status)) {
    case 0x00000000u: return L"The operation completed successfully.";
    case 0x80004001u: return L"Not implemented";
    case 0x80004005u: return L"Unspecified error";
    case 0x80070002u: return L"The system cannot find the file specified.";
    case 0x80070003u: return L"The system cannot find the path specified.";
    case 0x80070005u: return L"Access is denied.";
    case 0x8007000Eu: return L"Not enough memory resources are available to complete this operation.";
    case 0x80070057u: return L"The parameter is incorrect.";
    case 0x8007007Au: return L"The data area passed to a system call is too small.";
    case 0x80020013u: return L"Buffer too small.";
    default: return nullptr;
    }
}

// Our format texts use the Windows wide-printf meaning: "%s" and "%c" take wide arguments,
// "%hs" a narrow string. glibc wants "%ls", "%lc" and "%s" for those.
bool toGlibcFormat(const wchar_t* format, wchar_t* out, size_t capacity) {
    size_t o = 0;
    auto put = [&](wchar_t c) {
        if (o + 1 >= capacity) return false;
        out[o++] = c;
        return true;
    };
    for (const wchar_t* p = format; *p; ++p) {
        if (!put(*p)) return false;
        if (*p != L'%') continue;
        ++p;
        while (*p && std::wcschr(L"-+ #0123456789.*", *p)) {
            if (!put(*p)) return false;
            ++p;
        }
        if (!*p) break;
        if (*p == L'h' && (p[1] == L's' || p[1] == L'c')) {
            ++p;  // narrow argument: plain %s / %c in glibc
        } else if (*p == L's' || *p == L'c' || *p == L'S' || *p == L'C') {
            if (!put(L'l')) return false;
            if (!put(static_cast<wchar_t>(std::towlower(static_cast<wint_t>(*p))))) return false;
            continue;
        }
        if (!put(*p)) return false;
    }
    out[o] = L'\0';
    return true;
}

}  // namespace

int formatTextV(wchar_t* buffer, size_t capacity, const wchar_t* format, va_list args) {
    if (!buffer || capacity == 0) return -1;
    wchar_t converted[1024];
    if (!format || !toGlibcFormat(format, converted, 1024)) {
        buffer[0] = L'\0';
        return -1;
    }
    const int n = std::vswprintf(buffer, capacity, converted, args);
    // glibc fails a text that does not fit; MinGW's returns the length it needed, having cut it.
    // Either way nothing half-written is left.
    if (n < 0 || static_cast<size_t>(n) >= capacity) {
        buffer[0] = L'\0';
        return -1;
    }
    return n;
}

int formatText(wchar_t* buffer, size_t capacity, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = formatTextV(buffer, capacity, format, args);
    va_end(args);
    return n;
}

void logError(Status status) {
    wchar_t line[64] = {};
    formatText(line, 64, L"ERROR: 0x%X\n", static_cast<unsigned>(status));
    writeLog(LogError, false, line);
}

std::wstring statusText(Status status) {
    if (const wchar_t* text = systemText(status)) return text;
    wchar_t fallback[32] = {};
    const auto code = static_cast<uint32_t>(status);
    if ((code >> 16) == 0x8004u && (code & 0xFFFFu) > 0x200u)
        formatText(fallback, 32, L"IDispatch error #%d", static_cast<int>((code & 0xFFFFu) - 0x200u));
    else formatText(fallback, 32, L"Unknown error 0x%0lX", static_cast<unsigned long>(code));
    return fallback;
}

Status reportFailure(const wchar_t* format, Status status) {
    logError(status);
    wchar_t message[512] = {};
    const std::wstring text = statusText(status);
    formatText(message, 512, format, text.c_str(), static_cast<unsigned>(status));
    platform::showMessageBox(mainWindow, message, L"Error");
    return status;
}

}  // namespace core
