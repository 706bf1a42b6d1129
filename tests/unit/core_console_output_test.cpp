// The console output store and its colour markup.
#include "core/console_output.h"

#include <gtest/gtest.h>

namespace {

using core::consoleOutput;
using core::consolePrint;

// The tests drive the global consoleOutput through consolePrint and compare the raw strings it
// keeps, then split such strings with parseMarkup. Printed text gathers in pendingLine and moves
// to outputLines when a line break arrives, so a test's result depends on what earlier calls left
// pending. That is why the fixture assigns a fresh ConsoleOutput before each of its tests.
struct ConsoleOutputTest : ::testing::Test {
    void SetUp() override { consoleOutput = core::ConsoleOutput{}; }
};

// The empty piece after a final break is prefixed too: "ok\n" splits into "ok" and "", which
// leaves a bare "&#01" pending.
TEST_F(ConsoleOutputTest, PrintSplitsLinesAndPrefixesEveryPiece) {
    consolePrint(1, L"ok\n");
    EXPECT_EQ(consoleOutput.outputLines, std::vector<std::wstring>{L"&#01ok"});
    EXPECT_EQ(consoleOutput.pendingLine, L"&#01");

    consoleOutput = core::ConsoleOutput{};
    consolePrint(0, L"a");
    consolePrint(1, L"b\n");
    EXPECT_EQ(consoleOutput.outputLines, std::vector<std::wstring>{L"&#00a&#01b"});

    consoleOutput = core::ConsoleOutput{};
    consolePrint(7, L"x\n");  // no markup outside 0..5
    EXPECT_EQ(consoleOutput.outputLines, std::vector<std::wstring>{L"x"});

    consoleOutput = core::ConsoleOutput{};
    consolePrint(3, L"a\nb\nc");
    EXPECT_EQ(consoleOutput.outputLines, (std::vector<std::wstring>{L"&#03a", L"&#03b"}));
    EXPECT_EQ(consoleOutput.pendingLine, L"&#03c");
}

// The first print leaves "&#01" pending and the second appends its own "&#00", so the stored line
// opens with two codes.
TEST_F(ConsoleOutputTest, LogStyleLineCarriesAdjacentCodes) {
    consolePrint(1, L" done!\n");
    consolePrint(0, L"Initializing RID objects...");
    consolePrint(1, L" done!\n");
    EXPECT_EQ(consoleOutput.outputLines.back(), L"&#01&#00Initializing RID objects...&#01 done!");
}

// The step is one per call, not per line: the 21st line gives 1, a print that completes no line
// still gives 2, and three lines at once give only 3.
TEST_F(ConsoleOutputTest, ScrollAdvancesOncePerCallPastTheVisibleLines) {
    for (int i = 0; i < 20; ++i) consolePrint(0, L"line\n");
    EXPECT_EQ(consoleOutput.scrollPosition, 0.0f);
    consolePrint(0, L"one more\n");
    EXPECT_EQ(consoleOutput.scrollPosition, 1.0f);
    consolePrint(0, L"no line break");
    EXPECT_EQ(consoleOutput.scrollPosition, 2.0f);
    consolePrint(0, L"a\nb\nc\n");
    EXPECT_EQ(consoleOutput.scrollPosition, 3.0f);
}

struct MarkupCase {
    const wchar_t* line;
    std::vector<core::MarkupRun> runs;
};

TEST(Markup, ParsesRunsAndSurvivesBrokenCodes) {
    const MarkupCase cases[] = {
        {L"&#05>> &#01go", {{L">> ", 5}, {L"go", 1}}},
        {L"&#02", {{L"", 2}}},
        {L"plain", {{L"plain", 0}}},
        {L"lead&#03x", {{L"x", 3}}},    // text in front of the first code is dropped
        {L"&#5xtext", {{L"text", 5}}},  // one digit, the second character swallowed
        {L"&#-1neg", {{L"neg", 255}}},
        {L"&# 4sp", {{L"sp", 4}}},
        {L"&#00echo &#zz tail", {{L"echo &#zz tail", 0}}},  // not a code: plain text
        {L"&#", {{L"&#", 0}}},
        {L"&#01a&#", {{L"a&#", 1}}},
        {L"&#01a&#3", {{L"a", 1}, {L"", 3}}},
    };
    for (const MarkupCase& c : cases) {
        const auto runs = core::parseMarkup(c.line);
        // Must be an ASSERT, since the loop below indexes c.runs by the size of runs.
        ASSERT_EQ(runs.size(), c.runs.size()) << std::wstring(c.line).size();
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].text, c.runs[i].text);
            EXPECT_EQ(runs[i].colour, c.runs[i].colour);
        }
    }
    // 255 is the colour that the "&#-1" case yields, so packing has to accept it.
    EXPECT_EQ(core::packedColour(255), 0xFFFFFFFFu);
    EXPECT_EQ(core::packedColour(2), 0xFF3333BBu);
}

}  // namespace
