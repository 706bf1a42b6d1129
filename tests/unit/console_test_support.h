// Shared by the console tests: output lines as the console shows them.
#pragma once

#include "core/console_output.h"

#include <string>
#include <vector>

namespace consoletest {

// A stored line as drawn: each non-empty run as "[colour]text". The colour code a line inherits
// from the print before it ends up as an empty run and is not shown.
inline std::wstring shown(const std::wstring& line) {
    std::wstring out;
    for (const core::MarkupRun& run : core::parseMarkup(line))
        if (!run.text.empty()) out += L"[" + std::to_wstring(run.colour) + L"]" + run.text;
    return out;
}

// Every output line from index first on, as shown.
inline std::vector<std::wstring> shownLines(size_t first = 0) {
    std::vector<std::wstring> out;
    const std::vector<std::wstring>& lines = core::consoleOutput.outputLines;
    for (size_t i = first; i < lines.size(); ++i) out.push_back(shown(lines[i]));
    return out;
}

}  // namespace consoletest
