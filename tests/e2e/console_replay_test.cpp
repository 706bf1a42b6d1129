// The developer console through the replay tool: opened with the console key, commands typed
// and entered, replies in the dump, objects spawned, history recall, quit, and the panel on screen.
#include "png_reader.h"
#include "process.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct ConsoleReplay : ::testing::Test {
    e2e::ScratchFolder scratch{"console"};
    const std::string& folder = scratch.path;

    void SetUp() override {
        std::ofstream(folder + "/config.ini") << "[display]\nWindowWidth=800\nWindowHeight=600\n[game]\nDebug=1\n";
    }
    int replay(const std::string& script, int frames) const {
        return e2e::replayScript(folder, script, frames);
    }
    std::string read(const std::string& name) const { return e2e::readFile(folder + "/out/" + name); }
};

bool contains(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The position of every world object in a dump, in index order.
std::vector<std::vector<double>> positions(const std::string& dump) {
    std::vector<std::vector<double>> out;
    const size_t objects = dump.find("\"objects\":"), end = dump.find("\"camera\":", objects);
    const std::string marker = "\"position\":[";
    for (size_t at = dump.find(marker, objects); at < end; at = dump.find(marker, at + 1)) {
        std::istringstream in(dump.substr(at + marker.size(), dump.find(']', at) - at - marker.size()));
        std::vector<double> xyz(3);
        char comma = 0;
        in >> xyz[0] >> comma >> xyz[1] >> comma >> xyz[2];
        out.push_back(xyz);
    }
    return out;
}

// The console key opens the console at frame 3; lines are typed and entered a few frames apart.
const char* const kOpenAndSpawn =
    "at 2 key down Oem3\nat 3 key up Oem3\n"
    "at 5 type \"spawn cube 3 0 10 0\"\nat 6 key down Enter\nat 7 key up Enter\n"
    "at 9 type \"give sword\"\nat 10 key down Enter\nat 11 key up Enter\n"
    "at 13 key down Up\nat 14 key up Up\nat 15 key down Up\nat 16 key up Up\n";

TEST_F(ConsoleReplay, CommandsReplyAndSpawnAndHistoryRecalls) {
    ASSERT_EQ(replay(std::string(kOpenAndSpawn) + "at 5 dump before.json\nat 6 dump spawned.json\n"
                                                "at 20 dump open.json\nat 20 capture open.png\n"
                                                // The console key closes it with a half-typed line, then reopens it.
                                                "at 22 type \"abc\"\nat 23 key down Oem3\nat 24 key up Oem3\n"
                                                "at 26 key down Oem3\nat 27 key up Oem3\nat 30 dump reopened.json\n",
                     31),
              0)
        << e2e::readFile(folder + "/stderr.txt");
    const std::string dump = read("open.json");
    EXPECT_TRUE(contains(dump, "\"consoleOpen\":true")) << dump;
    // Each line starts with the colour the line before it left pending.
    EXPECT_TRUE(contains(dump, "\"&#05&#05>> spawn cube 3 0 10 0\",\"&#05&#01Spawned 3 'cube' at coordinates "
                               "0.000000 10.000000 0.000000\",\"&#01&#05>> give sword\",\"&#05&#03Unrecognized "
                               "object ID: 'sword'\"]"))
        << dump;
    EXPECT_TRUE(contains(dump, "\"history\":[\"spawn cube 3 0 10 0\",\"give sword\"]")) << dump;
    // Up twice: the newest, then the one before it, caret at its end.
    EXPECT_TRUE(contains(dump, "\"input\":\"spawn cube 3 0 10 0\",\"caret\":19")) << dump;
    EXPECT_TRUE(contains(dump, "\"openness\":1")) << dump;
    // Three more objects, just spawned at (0, 10, 0) and pushing each other apart.
    const std::vector<std::vector<double>> before = positions(read("before.json"));
    const std::vector<std::vector<double>> after = positions(read("spawned.json"));
    ASSERT_EQ(after.size(), before.size() + 3);
    for (size_t i = before.size(); i < after.size(); ++i) {
        EXPECT_NEAR(after[i][0], 0.0, 1.0);
        EXPECT_NEAR(after[i][1], 10.0, 1.0);
        EXPECT_NEAR(after[i][2], 0.0, 1.0);
    }

    const std::string reopened = read("reopened.json");
    EXPECT_TRUE(contains(reopened, "\"consoleOpen\":true")) << reopened;
    EXPECT_TRUE(contains(reopened, "\"input\":\"\",\"caret\":0,\"history\":[\"spawn cube 3 0 10 0\",\"give sword\"]"))
        << reopened;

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

TEST_F(ConsoleReplay, QuitEndsTheRun) {
    ASSERT_EQ(replay("at 2 key down Oem3\nat 3 key up Oem3\nat 5 type \"quit now\"\nat 6 key down Enter\n", 200), 0)
        << e2e::readFile(folder + "/stderr.txt");
    const std::string summary = e2e::readFile(folder + "/stdout.txt");
    EXPECT_TRUE(contains(summary, "\"frames\":6,")) << summary;
}

}  // namespace
