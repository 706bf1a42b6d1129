// The console's drawing: the slide, and where its texts land, read back from the console font's
// layout cache (one entry per text drawn, in draw order, with the position it was drawn at).
#include "console/console.h"
#include "core/settings.h"
#include "text_test_support.h"

#include <string>
#include <vector>

namespace {

struct DrawnText {
    std::wstring text;
    float x = 0, y = 0, size = 0;
    uint32_t colour = 0;
};

class ConsoleDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        core::consoleOutput = core::ConsoleOutput{};
        console::devConsole = console::DevConsole{};
        core::settings.resolutionX = 800;
        core::settings.resolutionY = 600;
    }
    void TearDown() override {
        graphics::flushText(graphics::consolasFont);  // what the test drew, so the next frame starts empty
        core::consoleOutput = core::ConsoleOutput{};
        console::devConsole = console::DevConsole{};
    }

    // One drawConsole on a fresh cache of the console font: the texts it drew, in order.
    static std::vector<DrawnText> draw(double frameDelta) {
        graphics::Font& font = graphics::consolasFont;
        graphics::flushText(font);
        font.layoutCache.clear();
        graphics::beginTextFrame(font);
        console::drawConsole(frameDelta);
        std::vector<DrawnText> drawn;
        for (uint32_t i = 0; i < font.drawCount; ++i) {
            const graphics::TextLayoutEntry& e = font.layoutCache[i];
            drawn.push_back({e.text, e.x, e.y, e.size, e.colour});
        }
        graphics::flushText(font);
        return drawn;
    }

    static void openFully() {
        console::devConsole.consoleOpen = true;
        console::devConsole.openness = 1.0f;
    }
};

TEST_F(ConsoleDrawing, SlidesInSevenFramesAndOutInTheSame) {
    console::devConsole.consoleOpen = true;
    const float opening[] = {0.16f, 0.32f, 0.48f, 0.64f, 0.80f, 0.96f, 1.0f};
    for (float expected : opening) {
        console::drawConsole(0.016);
        EXPECT_NEAR(console::devConsole.openness, expected, 1e-6);
    }
    console::devConsole.consoleOpen = false;
    for (int frame = 0; frame < 6; ++frame) console::drawConsole(0.016);
    EXPECT_NEAR(console::devConsole.openness, 0.04f, 1e-6);
    console::drawConsole(0.016);
    EXPECT_EQ(console::devConsole.openness, 0.0f);
}

TEST_F(ConsoleDrawing, CaretBlinksEveryTwoThirdsOfASecond) {
    console::devConsole.consoleOpen = true;
    std::vector<bool> phases;
    for (int frame = 0; frame < 6; ++frame) {
        console::drawConsole(0.25);
        phases.push_back(console::devConsole.caretVisible);
    }
    // 1.5 per second: past 1 after the third quarter second, then again after three more.
    EXPECT_EQ(phases, (std::vector<bool>{false, false, true, true, true, false}));
}

TEST_F(ConsoleDrawing, ClosingClearsTheInputInTheSameFrame) {
    console::DevConsole& c = console::devConsole;
    c.history = {L"a", L"b"};
    c.inputLine = L"half typed";
    c.caretPosition = 4;
    c.caretVisible = true;
    c.caretBlinkTimer = 0.5;
    c.historyIndex = 0;
    c.openness = 1.0f;
    console::drawConsole(0.016);
    EXPECT_EQ(c.inputLine, L"");
    EXPECT_EQ(c.caretPosition, 0);
    EXPECT_FALSE(c.caretVisible);
    EXPECT_EQ(c.caretBlinkTimer, 0.0);
    EXPECT_EQ(c.historyIndex, 2);
    EXPECT_EQ(c.history.size(), 2u);
}

// The same on the offscreen device with the fonts loaded (their log lines cleared away).
class ConsoleText : public ConsoleDrawing {
protected:
    void SetUp() override {
        ASSERT_TRUE(texttest::ensureFonts()) << "no OpenGL 3.3 core context or no fonts";
        ConsoleDrawing::SetUp();
    }
};

TEST_F(ConsoleText, PositionsWhenOpen) {
    openFully();
    core::consolePrint(0, L"oldest\nmiddle\nnewest\n");
    console::devConsole.inputLine = L"ab";
    console::devConsole.caretPosition = 1;
    console::devConsole.caretVisible = true;
    console::devConsole.caretBlinkTimer = 0.5;
    const std::vector<DrawnText> drawn = draw(0.0);
    const std::vector<DrawnText> expected = {
        {L"oldest", 20, 335, 12, 0xFFFFFFFF}, {L"middle", 20, 355, 12, 0xFFFFFFFF},
        {L"newest", 20, 375, 12, 0xFFFFFFFF}, {L">", 20, 400, 12, 0xBBFFFFFF},
        {L"a", 28, 400, 12, 0xFFFFFFFF},      {L"b", 35, 400, 12, 0xFFFFFFFF},
        {L"|", 34, 401, 10, 0xBBFFFFFF},
    };
    ASSERT_EQ(drawn.size(), expected.size());
    for (size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].text, expected[i].text) << i;
        EXPECT_EQ(drawn[i].x, expected[i].x) << i;
        EXPECT_EQ(drawn[i].y, expected[i].y) << i;
        EXPECT_EQ(drawn[i].size, expected[i].size) << i;
        EXPECT_EQ(drawn[i].colour, expected[i].colour) << i;
    }
}

TEST_F(ConsoleText, RunsOfALineAbut) {
    openFully();
    core::consoleOutput.outputLines = {L"&#01ok&#02no&#zz&#00"};
    const std::vector<DrawnText> drawn = draw(0.0);
    ASSERT_EQ(drawn.size(), 3u);  // two runs, then the prompt; the empty last run draws nothing
    const float okWidth = graphics::measureText(graphics::consolasFont, L"ok", 12);
    EXPECT_GT(okWidth, 10.0f);
    EXPECT_EQ(drawn[0].text, L"ok");
    EXPECT_EQ(drawn[0].x, 20.0f);
    EXPECT_EQ(drawn[0].colour, 0xFF88FF88u);
    EXPECT_EQ(drawn[1].text, L"no&#zz");  // not a code: drawn as it stands
    EXPECT_EQ(drawn[1].x, 20.0f + okWidth);
    EXPECT_EQ(drawn[1].colour, 0xFF3333BBu);
    EXPECT_EQ(drawn[0].y, 375.0f);
}

TEST_F(ConsoleText, ScrollAheadOfTheLinesShowsTheNewest) {
    openFully();
    for (int i = 0; i < 25; ++i) core::consoleOutput.outputLines.push_back(L"&#00line " + std::to_wstring(i));
    for (float scroll : {30.0f, 1e9f}) {
        core::consoleOutput.scrollPosition = scroll;
        const std::vector<DrawnText> drawn = draw(0.0);
        ASSERT_EQ(drawn.size(), 21u);
        EXPECT_EQ(drawn[0].text, L"line 5");
        EXPECT_EQ(drawn[19].text, L"line 24");
        EXPECT_EQ(drawn[19].y, 375.0f);
    }
}

}  // namespace
