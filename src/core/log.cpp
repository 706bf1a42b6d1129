// The log: standard output (debug console), log.txt, and the developer console.
#include "core/log.h"
#include "core/console_output.h"
#include "core/settings.h"
#include "platform/platform.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace core {
namespace {

platform::OutputFile logFile;
// The terminal plays the debug console once createDebugConsole has attached it.
bool debugConsoleAttached = false;

void writeFile(const std::string& bytes) {
    // A failed write drops the file, as a failed stream did: the log goes on elsewhere.
    if (logFile.handle != -1 && failed(platform::writeOutputFile(logFile, bytes))) platform::closeOutputFile(logFile);
}

void writeStdout(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

// UTF-8 for the file and the terminal, with control characters other than new line and tab
// written as \xHH: text from a broken file must not put a NUL or a terminal escape into either.
std::string printable(const std::wstring& message) {
    std::wstring escaped;
    escaped.reserve(message.size());
    for (wchar_t c : message) {
        if ((c < 0x20 && c != L'\n' && c != L'\t') || c == 0x7F) {
            constexpr wchar_t kHex[] = L"0123456789ABCDEF";
            escaped += {L'\\', L'x', kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
        } else {
            escaped += c;
        }
    }
    return platform::toUtf8(escaped);
}

}  // namespace

std::string logTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[1000];
    const size_t n = std::strftime(buffer, sizeof(buffer), "[%H:%M:%S] ", &local);
    return std::string(buffer, n);
}

std::string fileTimeStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[32];
    const size_t n = std::strftime(buffer, sizeof(buffer), "%Y%m%d-%H%M%S", &local);
    std::snprintf(buffer + n, sizeof(buffer) - n, "-%03d", static_cast<int>(ms));
    return buffer;
}

void openLogFile(const std::wstring& path) {
    // A log that cannot be opened is left out; the console and the terminal still get every line.
    std::string reason;
    (void)platform::openOutputFile(platform::toUtf8(path), logFile, reason);
}

void closeLogFile() {
    platform::closeOutputFile(logFile);
    debugConsoleAttached = false;
}

Status writeLog(uint8_t colour, bool newLine, std::wstring message) {
    const std::string stamp = logTimeStamp();
    // Every piece gets its own stamp on the debug console, continuations included.
    if (debugConsoleAttached && settings.debug) writeStdout(stamp);
    if (newLine) writeFile(stamp);
    writeFile(printable(message));
    core::consolePrint(colour, message);
    return writeDebugConsole(std::move(message));
}

void logConsoleLine(bool command, const std::wstring& text) {
    writeFile(logTimeStamp() + (command ? "console >> " : "console << ") + printable(text) + "\n");
}

Status writeDebugConsole(std::wstring message) {
    if (!settings.debug || !debugConsoleAttached) return kStatusOk;
    errno = 0;
    writeStdout(printable(message));
    if (std::ferror(stdout)) {
        const int error = errno ? errno : EIO;
        std::clearerr(stdout);
        return statusFromSystemError(error);
    }
    return kStatusOk;
}

Status createDebugConsole() {
    // The terminal that started us is the console; there is no window to place. When it goes
    // away (a closed pipe), writes to it fail and the log goes on rather than the process dying.
    platform::ignoreBrokenPipes();
    debugConsoleAttached = true;
    return kStatusOk;
}

}  // namespace core
