// Fuzz target: any command line must split into non-empty words without spaces; any words after
// "spawn" must either give a request that makes sense or print a reply, never both; and the colour
// markup must split any line into runs that come from it in order, the same through both parsers,
// and give back printed text unchanged in its colour.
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

void checkMarkup(const std::wstring& line) {
    const std::vector<core::MarkupRun> runs = core::parseMarkup(line);
    check(!runs.empty());
    size_t at = 0;
    for (const core::MarkupRun& run : runs) {
        at = line.find(run.text, at);
        check(at != std::wstring::npos);
        at += run.text.size();
    }
    // The drawing's parser reuses runs left from a longer line: it must give the same.
    static std::vector<core::MarkupRun> reused(8, core::MarkupRun{L"left over", 3});
    const size_t count = core::parseMarkup(line, reused);
    check(count == runs.size());
    for (size_t i = 0; i < count; ++i) check(reused[i].text == runs[i].text && reused[i].colour == runs[i].colour);

    // Printed text without markup or breaks of its own comes back whole, in its colour.
    if (line.find(L"&#") != std::wstring::npos || line.find(L'\n') != std::wstring::npos) return;
    const uint8_t colour = line.empty() ? 0 : static_cast<uint8_t>(line[0] % 6);
    core::consoleOutput = core::ConsoleOutput{};
    core::consolePrint(colour, line);
    const std::vector<core::MarkupRun> printed = core::parseMarkup(core::consoleOutput.pendingLine);
    check(printed.size() == 1 && printed[0].text == line && printed[0].colour == colour);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring line = lineFrom(data, size);
    checkMarkup(line);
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
