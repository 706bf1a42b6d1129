// The developer console through the replay tool: opened with the console key, commands typed
// and entered, replies in the dump, objects spawned, history recall, quit, and the panel on screen.
#include "fixture.h"
#include "png_reader.h"

#include <string>
#include <vector>

namespace {

struct ConsoleReplay : e2e::ReplayFixture {
    void SetUp() override { config("[display]\nWindowWidth=800\nWindowHeight=600\n[game]\nDebug=1\n"); }
};

// The console key opens the console at frame 3; lines are typed and entered a few frames apart.
const std::string kOpenAndSpawn =
    "at 2 key down Oem3\nat 3 key up Oem3\n"
    "at 5 type \"spawn cube 3 0 10 0\"\nat 6 key down Enter\nat 7 key up Enter\n"
    "at 9 type \"give sword\"\nat 10 key down Enter\nat 11 key up Enter\n"
    "at 13 key down Up\nat 14 key up Up\nat 15 key down Up\nat 16 key up Up\n";

TEST_F(ConsoleReplay, CommandsEchoAndReplyAndUpRecallsHistory) {
    ASSERT_EQ(replay(kOpenAndSpawn + "at 20 dump open.json\n", 21), 0) << errors();
    const e2e::Json d = dump("open.json");
    EXPECT_TRUE(d["consoleOpen"].isTrue());
    const e2e::Json console = d["console"];
    // Each line starts with the colour the line before it left pending.
    const std::vector<std::string> lines = console["lines"].strings();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{"&#05&#05>> spawn cube 3 0 10 0",
                                        "&#05&#01Spawned 3 'cube' at coordinates 0.000000 10.000000 0.000000",
                                        "&#01&#05>> give sword", "&#05&#03Unrecognized object ID: 'sword'"}));
    EXPECT_EQ(console["history"].strings(), (std::vector<std::string>{"spawn cube 3 0 10 0", "give sword"}));
    // Up twice: the newest, then the one before it, caret at its end.
    EXPECT_EQ(console["input"].str(), "spawn cube 3 0 10 0");
    EXPECT_EQ(console["caret"].num(), 19);
    EXPECT_EQ(console["openness"].num(), 1);
}

TEST_F(ConsoleReplay, SpawnPutsTheObjectsAtTheGivenPoint) {
    ASSERT_EQ(replay(kOpenAndSpawn + "at 5 dump before.json\nat 6 dump spawned.json\n", 7), 0) << errors();
    // Three more objects, just spawned at (0, 10, 0) and pushing each other apart.
    const e2e::Json before = dump("before.json")["objects"], after = dump("spawned.json")["objects"];
    ASSERT_EQ(after.size(), before.size() + 3);
    for (size_t i = before.size(); i < after.size(); ++i) {
        const std::vector<double> p = after[i]["position"].numbers();
        ASSERT_EQ(p.size(), 3u);
        EXPECT_NEAR(p[0], 0.0, 1.0);
        EXPECT_NEAR(p[1], 10.0, 1.0);
        EXPECT_NEAR(p[2], 0.0, 1.0);
    }
}

TEST_F(ConsoleReplay, ConsoleKeyDropsAHalfTypedLineAndReopensEmpty) {
    ASSERT_EQ(replay(kOpenAndSpawn + "at 22 type \"abc\"\nat 23 key down Oem3\nat 24 key up Oem3\n"
                                     "at 26 key down Oem3\nat 27 key up Oem3\nat 30 dump reopened.json\n",
                     31),
              0)
        << errors();
    const e2e::Json reopened = dump("reopened.json");
    EXPECT_TRUE(reopened["consoleOpen"].isTrue());
    EXPECT_EQ(reopened["console"]["input"].str(), "");
    EXPECT_EQ(reopened["console"]["input"].kind, e2e::Json::Kind::String);
    EXPECT_EQ(reopened["console"]["caret"].num(), 0);
    EXPECT_EQ(reopened["console"]["history"].strings(),
              (std::vector<std::string>{"spawn cube 3 0 10 0", "give sword"}));
}

TEST_F(ConsoleReplay, PanelAndRepliesShowInTheirColours) {
    ASSERT_EQ(replay(kOpenAndSpawn + "at 20 capture open.png\n", 21), 0) << errors();
    // The panel darkens the top of the screen; the reply lines show in their colours.
    e2e::Image image;
    ASSERT_TRUE(e2e::readPng(folder + "/out/open.png", image));
    ASSERT_EQ(image.width, 800);
    const uint8_t* inside = image.at(700, 100);
    EXPECT_LT(inside[0] + inside[1] + inside[2], 60) << "panel fill";
    // The newest line (red-grey reply) at y = 375..387, the green reply two lines above it.
    auto countInk = [&](int top, int bottom, auto isColour) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 20; x < 400; ++x) n += isColour(image.at(x, y));
        return n;
    };
    EXPECT_GT(countInk(335, 350, [](const uint8_t* p) { return p[1] > 150 && p[0] < p[1] - 40; }), 20) << "green";
    EXPECT_GT(countInk(375, 390, [](const uint8_t* p) { return p[0] > 110 && p[0] > p[1] + 25; }), 20) << "warning";
    const uint8_t* outline = image.at(10, 200);
    EXPECT_GT(outline[0], outline[2] + 30) << "reddish outline";
}

TEST_F(ConsoleReplay, CommandLinesAndRepliesAreInTheLog) {
    copyProgram();  // a log of its own
    ASSERT_EQ(replay(kOpenAndSpawn, 17), 0) << errors();
    const std::string log = this->log();
    const std::vector<std::string> expected = {
        "console >> spawn cube 3 0 10 0\n",
        "console << Spawned 3 'cube' at coordinates 0.000000 10.000000 0.000000\n",
        "console >> give sword\n",
        "console << Unrecognized object ID: 'sword'\n",
    };
    size_t at = 0;
    for (const std::string& line : expected) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\nin:\n" << log;
        at = found + line.size();
    }
}

TEST_F(ConsoleReplay, RemoveAllTakesTheSpawnedObjectsAndLeavesTheLevel) {
    ASSERT_EQ(replay("at 2 key down Oem3\nat 3 key up Oem3\n"
                     "at 5 type \"spawn cube 20 0 3 0\"\nat 6 key down Enter\nat 7 key up Enter\n"
                     "at 30 dump pile.json\n"
                     "at 31 type \"remove all\"\nat 32 key down Enter\nat 33 key up Enter\n"
                     "at 40 dump left.json\n",
                     41),
              0)
        << errors();
    const e2e::Json pile = dump("pile.json"), left = dump("left.json");
    EXPECT_EQ(pile["objects"].size(), 30u);
    ASSERT_EQ(left["objects"].size(), 10u);
    // The level's own objects, in their order, where they were.
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(left["objects"][i]["index"].num(), double(i));
        EXPECT_EQ(left["objects"][i]["kind"].num(), pile["objects"][i]["kind"].num()) << i;
    }
    EXPECT_EQ(left["objects"][2]["position"].numbers(), pile["objects"][2]["position"].numbers());  // the wall
    const std::vector<std::string> lines = left["console"]["lines"].strings();
    EXPECT_EQ(lines.back(), "&#05&#01Removed 20 spawned objects");
    EXPECT_LT(left["debug"]["selectedObject"].num(), 10);
}

TEST_F(ConsoleReplay, QuitEndsTheRun) {
    ASSERT_EQ(replay("at 2 key down Oem3\nat 3 key up Oem3\nat 5 type \"quit now\"\nat 6 key down Enter\n", 200), 0)
        << errors();
    EXPECT_EQ(summary()["frames"].num(), 6) << summaryText();
}

}  // namespace
