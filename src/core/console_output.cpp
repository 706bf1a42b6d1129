// The console output store and its colour markup.
#include "core/console_output.h"

#include <algorithm>
#include <cwctype>

namespace core {

ConsoleOutput consoleOutput;

uint32_t packedColour(uint8_t colourNumber) { return colourNumber < 6 ? kColourTable[colourNumber] : kColourTable[0]; }

void consolePrint(uint8_t colour, std::wstring text) {
    std::wstring prefix;
    if (colour <= 5) prefix = std::wstring(L"&#0") + static_cast<wchar_t>(L'0' + colour);

    ConsoleOutput& c = consoleOutput;
    size_t start = 0;
    for (size_t nl = text.find(L'\n'); nl != std::wstring::npos; nl = text.find(L'\n', start)) {
        c.pendingLine += prefix;
        c.pendingLine.append(text, start, nl - start);
        c.outputLines.push_back(std::move(c.pendingLine));
        c.pendingLine.clear();
        start = nl + 1;
    }
    c.pendingLine += prefix;
    c.pendingLine.append(text, start, std::wstring::npos);
    // Once per call, however many lines it added.
    if (c.outputLines.size() > c.visibleLineCount) c.scrollPosition += 1.0f;
}

namespace {

// Reads the (at most two) characters after "&#" as a decimal number. False when they hold no
// digit after optional blanks and a sign: then the "&#" is not a code.
bool readColourNumber(const std::wstring& line, size_t at, uint8_t& colour) {
    const size_t end = std::min(line.size(), at + 2);
    size_t i = at;
    while (i < end && std::iswspace(static_cast<wint_t>(line[i]))) ++i;
    bool negative = false;
    if (i < end && (line[i] == L'+' || line[i] == L'-')) negative = line[i++] == L'-';
    if (i >= end || line[i] < L'0' || line[i] > L'9') return false;
    int value = 0;
    for (; i < end && line[i] >= L'0' && line[i] <= L'9'; ++i) value = value * 10 + (line[i] - L'0');
    colour = static_cast<uint8_t>(negative ? -value : value);
    return true;
}

// The next valid code at or after from; npos when none.
size_t findCode(const std::wstring& line, size_t from, uint8_t& colour) {
    for (size_t p = line.find(L"&#", from); p != std::wstring::npos; p = line.find(L"&#", p + 2))
        if (readColourNumber(line, p + 2, colour)) return p;
    return std::wstring::npos;
}

void emitRun(std::vector<MarkupRun>& out, size_t& count, const std::wstring& line, size_t begin, size_t end,
             uint8_t colour) {
    if (count == out.size()) out.emplace_back();
    out[count].text.assign(line, begin, end - begin);
    out[count].colour = colour;
    ++count;
}

}  // namespace

size_t parseMarkup(const std::wstring& line, std::vector<MarkupRun>& out) {
    size_t count = 0;
    uint8_t colour = 0;
    uint8_t next = 0;
    size_t pos = 0;
    // Text in front of the first code is dropped; lines from consolePrint never have any.
    const size_t first = findCode(line, 0, next);
    if (first != std::wstring::npos) {
        colour = next;
        pos = std::min(line.size(), first + 4);
    }
    for (size_t p = findCode(line, pos, next); first != std::wstring::npos && p != std::wstring::npos;
         p = findCode(line, pos, next)) {
        emitRun(out, count, line, pos, p, colour);
        colour = next;
        pos = std::min(line.size(), p + 4);
    }
    emitRun(out, count, line, pos, line.size(), colour);
    return count;
}

std::vector<MarkupRun> parseMarkup(const std::wstring& line) {
    std::vector<MarkupRun> runs;
    runs.resize(parseMarkup(line, runs));
    return runs;
}

}  // namespace core
