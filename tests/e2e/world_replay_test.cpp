// The physics world and the camera key, through the replay tool's dumps.
#include "process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {

struct WorldReplay : ::testing::Test {
    e2e::ScratchFolder scratch{"world"};
    const std::string& folder = scratch.path;

    void SetUp() override {
        std::ofstream(folder + "/config.ini") << "[display]\nWindowWidth=640\nWindowHeight=360\n";
    }

    int replay(const std::string& script, int frames) const {
        std::ofstream(folder + "/s.txt") << script;
        return e2e::run(folder, e2e::buildPath("brimvale-replay"),
                        {"--frames", std::to_string(frames), "--script", "s.txt"});
    }
    std::string dump(const std::string& name) const { return e2e::readFile(folder + "/out/" + name); }
};

// The text of one top-level part: from "name": to the next top-level key given.
std::string part(const std::string& json, const std::string& name, const std::string& next) {
    const size_t start = json.find("\"" + name + "\":");
    const size_t end = json.find("\"" + next + "\":", start);
    if (start == std::string::npos || end == std::string::npos) return {};
    return json.substr(start, end - start);
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::vector<double> numbersAfter(const std::string& text, const std::string& marker) {
    std::vector<double> values;
    size_t at = text.find(marker);
    if (at == std::string::npos) return values;
    std::string list = text.substr(at + marker.size());
    list = list.substr(0, list.find(']'));
    std::replace(list.begin(), list.end(), ',', ' ');
    std::istringstream in(list);
    for (double v; in >> v;) values.push_back(v);
    return values;
}

TEST_F(WorldReplay, PlayerRestsOnTheGroundAndFTogglesTheCamera) {
    ASSERT_EQ(replay("at 120 dump rest.json\n"
                     "at 121 key down F\nat 122 key up F\nat 124 dump free.json\nat 125 dump free2.json\n"
                     "at 126 key down F\nat 127 key up F\nat 129 dump back.json\n",
                     130),
              0)
        << e2e::readFile(folder + "/stderr.txt");

    const std::string rest = dump("rest.json");
    const std::string objects = part(rest, "objects", "camera");
    EXPECT_EQ(occurrences(objects, "\"kind\":"), 10u) << objects;
    const std::string player = part(rest, "player", "timer");
    const std::vector<double> position = numbersAfter(player, "\"position\":[");
    ASSERT_EQ(position.size(), 3u) << player;
    EXPECT_GT(position[1], 0.25);
    EXPECT_LT(position[1], 0.35);
    EXPECT_NE(rest.find("\"camera\":{\"attached\":true"), std::string::npos);
    EXPECT_NE(rest.find("\"gameState\":17,"), std::string::npos);

    const std::string free = dump("free.json");
    EXPECT_NE(free.find("\"camera\":{\"attached\":false"), std::string::npos) << part(free, "camera", "player");
    EXPECT_NE(free.find("\"gameState\":21,"), std::string::npos);
    // Paused: the world stands still.
    EXPECT_EQ(part(free, "objects", "camera"), part(dump("free2.json"), "objects", "camera"));

    const std::string back = dump("back.json");
    EXPECT_NE(back.find("\"camera\":{\"attached\":true"), std::string::npos) << part(back, "camera", "player");
    EXPECT_NE(back.find("\"gameState\":17,"), std::string::npos);
}

}  // namespace
