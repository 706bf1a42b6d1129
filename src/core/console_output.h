// The developer console's output store with its colour markup ("&#00".."&#05"). consolePrint is
// the one way text reaches the console; the log prints through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace core {

// Colour numbers 0..5 as packed 0xAABBGGRR values; anything else draws as colour 0.
constexpr uint32_t kColourTable[6] = {0xFFFFFFFF, 0xFF88FF88, 0xFF3333BB, 0xFF7777AA, 0xFFFFCECE, 0xFF9A9A9A};
uint32_t packedColour(uint8_t colourNumber);

struct ConsoleOutput {
    uint8_t visibleLineCount = 20;
    std::vector<std::wstring> outputLines;  // completed lines with markup, oldest first
    std::wstring pendingLine;               // the unfinished last line, with markup
    float scrollPosition = 0.0f;            // first line shown (integer part)
};

extern ConsoleOutput consoleOutput;

// Splits text into lines, puts the colour's markup in front of every piece and stores them.
// Text after the last "\n" stays pending and is continued by the next call.
void consolePrint(uint8_t colour, std::wstring text);

struct MarkupRun {
    std::wstring text;
    uint8_t colour = 0;
};

// Splits one stored line into coloured runs. A "&#" that holds no digit is kept as plain text.
std::vector<MarkupRun> parseMarkup(const std::wstring& line);
// The same without allocating when out keeps its capacity; returns the number of runs written.
size_t parseMarkup(const std::wstring& line, std::vector<MarkupRun>& out);

}  // namespace core
