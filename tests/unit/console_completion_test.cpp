// Tab completion: which words are offered where, the longest common beginning, and the listing
// on a second Tab.
#include "console/console.h"
#include "console_test_support.h"
#include "world_fixture.h"

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::wstring>;

class Completion : public world_test::FreshWorld {};

TEST_F(Completion, CompletesTheWordBeforeTheCaret) {
    struct Row {
        const wchar_t* line;
        int32_t caret;  // -1: at the end
        const wchar_t* after;
        int32_t caretAfter;
    } rows[] = {
        {L"pla", -1, L"player.", 7},
        {L"player.jumpS", -1, L"player.jumpSpeed ", 17},
        {L"sp", -1, L"spawn ", 6},
        {L"spawn c", -1, L"spawn cube ", 11},
        {L"spawn ", -1, L"spawn ", 6},  // test and cube have no common beginning
        {L"remove a", -1, L"remove all ", 11},
        {L"reset a", -1, L"reset a", 7},  // anim.crossFade, anim.rate and all
        {L"reset an", -1, L"reset anim.", 11},
        {L"reset al", -1, L"reset all ", 10},
        {L"help spa", -1, L"help spawn ", 11},
        {L"help ti", -1, L"help timescale ", 15},
        {L"cl", -1, L"cl", 2},  // clearconsole and cls
        {L"zz", -1, L"zz", 2},
        {L"give sw", -1, L"give sw", 7},  // nothing is offered after give
        {L"spawn cube 3", -1, L"spawn cube 3", 12},
        {L"sp cube", 2, L"spawn cube", 5},  // the caret inside the line: the space stays one
        {L"timesc 2", 6, L"timescale 2", 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(platform::toUtf8(row.line));
        const std::wstring line = row.line;
        const console::Completion c =
            console::completeLine(line, row.caret < 0 ? static_cast<int32_t>(line.size()) : row.caret);
        EXPECT_EQ(c.line, row.after);
        EXPECT_EQ(c.caret, row.caretAfter);
    }
}

TEST_F(Completion, OffersCommandsBeforeVariables) {
    const Words words = console::completeLine(L"", 0).candidates;
    ASSERT_GT(words.size(), 20u);
    EXPECT_EQ(words.front(), L"give");
    const auto spawn = std::find(words.begin(), words.end(), L"spawn");
    const auto variable = std::find(words.begin(), words.end(), L"anim.crossFade");
    ASSERT_NE(spawn, words.end());
    EXPECT_LT(spawn, variable);
    EXPECT_EQ(console::completeLine(L"spawn ", 6).candidates, (Words{L"test", L"cube"}));
}

TEST_F(Completion, ASecondTabListsTheCandidatesAScreenAtMost) {
    console::DevConsole& c = console::devConsole;
    c.inputLine = L"player.";
    c.caretPosition = 7;
    console::completeInput(false);
    EXPECT_TRUE(core::consoleOutput.outputLines.empty());  // the first Tab lists nothing
    console::completeInput(true);
    const std::vector<std::wstring> lines = consoletest::shownLines();
    // Every player variable, one a line: fewer than a screen.
    const size_t players = console::completeLine(L"player.", 7).candidates.size();
    ASSERT_GT(players, 1u);
    ASSERT_LT(players, 20u);
    ASSERT_EQ(lines.size(), players);
    EXPECT_EQ(lines[0], L"[0]player.airForce");
    EXPECT_EQ(c.inputLine, L"player.");

    core::consoleOutput = core::ConsoleOutput{};
    c.inputLine.clear();
    c.caretPosition = 0;
    console::completeInput(true);
    const std::vector<std::wstring> all = consoletest::shownLines();
    ASSERT_EQ(all.size(), 20u);  // one screen
    const size_t offered = console::completeLine(L"", 0).candidates.size();
    EXPECT_EQ(all.back(), L"[0]... and " + std::to_wstring(offered - 19) + L" more");
}

}  // namespace
