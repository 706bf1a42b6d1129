// Fuzz target: any command line must split into non-empty words without spaces, and any words
// after "spawn" must either give a request that makes sense or print a reply, never both.
#include "console/console.h"

#include <cmath>
#include <cstdlib>

namespace {

// Bytes as characters; 0xFF and the two bytes after it make one character above 0xFF.
std::wstring lineFrom(const uint8_t* data, size_t size) {
    std::wstring line;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && i + 2 < size) {
            line += static_cast<wchar_t>(0x100 + (data[i + 1] << 8 | data[i + 2]));
            i += 2;
        } else {
            line += static_cast<wchar_t>(data[i]);
        }
    }
    return line;
}

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring line = lineFrom(data, size);
    console::CommandWords words;
    console::splitCommandLine(line, words);
    std::wstring joined, unspaced;
    for (const std::wstring& word : words) {
        check(!word.empty() && word.find(L' ') == std::wstring::npos);
        joined += word;
    }
    for (wchar_t c : line)
        if (c != L' ') unspaced += c;
    check(joined == unspaced);

    words.insert(words.begin(), L"spawn");
    core::consoleOutput = core::ConsoleOutput{};
    console::SpawnArguments request;
    const bool accepted = console::parseSpawnArguments(words, request);
    // A reply repeats the words, which may hold line breaks: count what was printed, not lines.
    const bool printed = !core::consoleOutput.outputLines.empty() || !core::consoleOutput.pendingLine.empty();
    check(printed != accepted);
    if (accepted) {
        check(request.quantity >= 1);
        check(request.positionGiven == (words.size() >= 6));
        const std::wstring position = console::formatPosition(request.x, request.y, request.z);
        check(!position.empty() && position.size() <= 3 * 48);
    }
    return 0;
}
