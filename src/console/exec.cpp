// The console's "exec": the lines of a script file beside the executable, run as if typed; and
// the plain file names that scripts and saves go by.
#include "console/console.h"
#include "core/log.h"
#include "core/paths.h"

#include <algorithm>
#include <filesystem>

namespace console {

namespace {

// Runs a script by feeding its lines one at a time to enterConsoleLine, and judges each line by
// the colour of what it printed. execCommand checks the name and the nesting depth, reads the file
// and passes its bytes to runLines, which stops at the first line that failedSince reports. Since
// a script line may itself be an exec, these functions can re-enter each other, with execDepth as
// their shared count. plainNamesIn lists files under the same naming rule that execCommand
// enforces.
constexpr size_t kMaxScriptBytes = 1 << 20;
constexpr int kMaxExecDepth = 8;  // a script that runs itself stops here
// A script starts only while this is 0 to 7. Refusing the ninth level prints a warning, which also
// stops each script around it in turn.
int execDepth = 0;

void reply(uint8_t colour, const std::wstring& text) { core::consolePrint(colour, text + L"\n"); }

// A reply in the warning or error colour marks the line as failed: every user error is answered so.
bool failedSince(size_t firstLine) {
    const std::vector<std::wstring>& lines = core::consoleOutput.outputLines;
    for (size_t i = firstLine; i < lines.size(); ++i)
        for (const core::MarkupRun& run : core::parseMarkup(lines[i]))
            if (!run.text.empty() && (run.colour == core::LogWarning || run.colour == core::LogError)) return true;
    return false;
}

// The script's lines without their line ends; a blank line or one starting with '#' is skipped.
bool runLines(const std::wstring& file, const std::string& bytes) {
    size_t start = 0;
    int number = 0;
    // Without a final newline, end becomes the size and start goes one past it, which ends the
    // loop. After a final newline one more, empty line is read and skipped.
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        // Counted before the skip below, so the reported number matches the line in a text editor.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        const std::wstring text = platform::fromUtf8(line);
        const size_t before = core::consoleOutput.outputLines.size();
        enterConsoleLine(text);
        // The result of enterConsoleLine cannot serve here: it is false for every command but a
        // successful spawn. So the lines printed since the count was taken are examined instead.
        if (failedSince(std::min(before, core::consoleOutput.outputLines.size()))) {
            reply(core::LogWarning, file + L" stopped at line " + std::to_wstring(number) + L": " + text);
            return false;
        }
    }
    return true;
}

}  // namespace

bool execCommand(const CommandWords& words) {
    if (words.size() < 2) {
        reply(core::LogWarning, L"Missing script name after command 'exec'");
        return false;
    }
    const std::wstring& name = words[1];
    // Checked before the path is built: with no slash or dot in it, the name can only mean a file
    // directly in Scripts.
    if (!isPlainName(name)) {
        reply(core::LogWarning, L"'" + name + L"' is not a plain name (letters, digits, '-' and '_' only)");
        return false;
    }
    const std::wstring file = L"Scripts/" + name + L".cfg";
    if (execDepth >= kMaxExecDepth) {
        reply(core::LogWarning,
              L"Not running " + file + L": scripts nest deeper than " + std::to_wstring(kMaxExecDepth));
        return false;
    }
    std::string bytes, reason;
    if (platform::readWholeFile(platform::toUtf8(core::makeBasePath(file)), bytes, reason, kMaxScriptBytes) < 0) {
        reply(core::LogWarning, L"Cannot run " + file + L": " + platform::fromUtf8(reason));
        return false;
    }
    ++execDepth;
    const bool ran = runLines(file, bytes);
    --execDepth;
    if (ran) reply(core::LogSuccess, L"Ran " + file);
    // False even on success, because a handler's true is reserved for a spawn.
    return false;
}

bool isPlainName(const std::wstring& name) {
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(), [](wchar_t c) {
        return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' ||
               c == L'_';
    });
}

void plainNamesIn(const std::wstring& folder, const std::wstring& extension, std::vector<std::wstring>& out) {
    namespace fs = std::filesystem;
    const std::string utf8 = platform::toUtf8(core::makeBasePath(folder));
    std::error_code error;
    // Building the path from char8_t makes it read as UTF-8 whatever the system's narrow encoding.
    // With the error code, a missing folder gives no exception and the loop does not run.
    fs::directory_iterator it(fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size())),
                              error);
    std::vector<std::wstring> found;
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::u8string file = it->path().filename().u8string();
        std::wstring name = platform::fromUtf8(std::string(file.begin(), file.end()));
        // "run.cfg" is longer than ".cfg" and matches from index 3, leaving "run". A bare ".cfg"
        // is skipped, and so is "run.CFG", as case counts.
        if (name.size() <= extension.size() ||
            name.compare(name.size() - extension.size(), extension.size(), extension))
            continue;
        name.resize(name.size() - extension.size());
        if (isPlainName(name)) found.push_back(name);
    }
    // Directory order is unspecified. Only the new names are sorted; what out already held keeps
    // its place.
    std::sort(found.begin(), found.end());
    out.insert(out.end(), found.begin(), found.end());
}

}  // namespace console
