// Tab completion of the console's input line: command words, variable names and the words
// that subsystems offer after their commands.
#include "console/console.h"
#include "core/log.h"

#include <algorithm>

namespace console {

namespace {

// Works out which words could finish the word left of the caret and how far they agree. The
// editor's Tab enters at completeInput, which hands the line and caret to completeLine; that cuts
// the line at the last space, lets wordsFor offer words for the position, and keeps those that
// share the typed beginning. Subsystems add their own offers through registerCompletion, which
// keeps at most one source for a command word, so a later registration takes over from an earlier
// one.
struct Source {
    std::wstring commandWord;
    CompletionSource source = nullptr;
};
std::vector<Source> sources;

void addVariables(std::vector<std::wstring>& out) {
    for (const Variable& v : variables()) out.push_back(v.name);
}

// Every word that may stand at word index `index` of a line whose first word is `first`.
std::vector<std::wstring> wordsFor(size_t index, const std::wstring& first) {
    std::vector<std::wstring> out;
    if (index == 0) {
        out = commandWords();
        addVariables(out);
    } else if (index == 1 && first == L"reset") {
        addVariables(out);
        out.push_back(L"all");
    } else if (index == 1 && first == L"help") {
        out = commandWords();
        addVariables(out);
    } else if (index == 1 && first == L"exec") {
        plainNamesIn(L"Scripts", L".cfg", out);
    } else if (index == 1) {
        // The source is called afresh for each completion, so its offers may differ from one Tab
        // to the next. From the third word on nothing is offered.
        for (const Source& s : sources)
            if (s.commandWord == first) s.source(out);
    }
    return out;
}

}  // namespace

void registerCompletion(std::wstring commandWord, CompletionSource source) {
    for (Source& s : sources)
        if (s.commandWord == commandWord) {
            s.source = source;
            return;
        }
    sources.push_back({std::move(commandWord), source});
}

Completion completeLine(const std::wstring& line, int32_t caret) {
    Completion result{line, caret, {}};
    const size_t end = std::min(static_cast<size_t>(std::max(caret, 0)), line.size());
    const size_t space = line.rfind(L' ', end == 0 ? 0 : end - 1);
    // With the caret at the end of "reset al", end is 8, the space is at 5 and start is 6, leaving
    // the prefix "al". With the caret at 0, rfind can still find a space at 0; the test against
    // end discards it.
    const size_t start = space == std::wstring::npos || space >= end ? 0 : space + 1;
    CommandWords before;
    splitCommandLine(line.substr(0, start), before);
    const std::wstring prefix = line.substr(start, end - start);
    // Duplicates are dropped because a word counted twice would look like two candidates and lose
    // the closing space.
    for (const std::wstring& word : wordsFor(before.size(), before.empty() ? L"" : before[0]))
        if (word.compare(0, prefix.size(), prefix) == 0 &&
            std::find(result.candidates.begin(), result.candidates.end(), word) == result.candidates.end())
            result.candidates.push_back(word);
    if (result.candidates.empty()) return result;
    std::wstring taken = result.candidates[0];
    // "clearconsole" and "cls" shrink to "cl". Every candidate begins with the prefix, so typed
    // text is never shortened.
    for (const std::wstring& word : result.candidates) {
        size_t n = 0;
        while (n < taken.size() && n < word.size() && taken[n] == word[n]) ++n;
        taken.resize(n);
    }
    // If a space already follows the caret, a second one is not added.
    if (result.candidates.size() == 1 && (end == line.size() || line[end] != L' ')) taken += L' ';
    result.line = line.substr(0, start) + taken + line.substr(end);
    result.caret = static_cast<int32_t>(start + taken.size());
    return result;
}

void completeInput(bool listCandidates) {
    DevConsole& c = devConsole;
    const Completion done = completeLine(c.inputLine, c.caretPosition);
    if (listCandidates && done.candidates.size() > 1) {
        const size_t screen = core::consoleOutput.visibleLineCount;
        // An overlong list gives up one row for the summary: with 10 visible lines and 12
        // candidates, 9 are listed and 3 are counted as more.
        const size_t shown = done.candidates.size() <= screen ? done.candidates.size() : screen - 1;
        for (size_t i = 0; i < shown; ++i) core::consolePrint(core::LogPlain, done.candidates[i] + L"\n");
        if (shown < done.candidates.size())
            core::consolePrint(core::LogPlain,
                               L"... and " + std::to_wstring(done.candidates.size() - shown) + L" more\n");
    }
    c.inputLine = done.line;
    c.caretPosition = done.caret;
}

}  // namespace console
