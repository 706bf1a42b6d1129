// The physics world, the camera key and the playable level, through the replay tool's dumps and
// captures.
#include "graphics/graphics.h"
#include "png_reader.h"
#include "process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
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
        return e2e::replayScript(folder, script, frames);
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

// The objects part of a dump, one text per object in index order.
std::vector<std::string> objectsOf(const std::string& dump) {
    const std::string objects = part(dump, "objects", "camera");
    std::vector<std::string> list;
    for (size_t at = objects.find("{\"index\":"); at != std::string::npos;) {
        const size_t next = objects.find("{\"index\":", at + 1);
        list.push_back(objects.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return list;
}

double numberAfter(const std::string& text, const std::string& marker) {
    const size_t at = text.find(marker);
    return at == std::string::npos ? -1e9 : std::stod(text.substr(at + marker.size()));
}

TEST_F(WorldReplay, LevelWalkJumpAndFallingBoxes) {
    std::string script = "at 2 dump start.json\nat 29 dump w0.json\nat 30 key down W\nat 89 dump w1.json\n"
                         "at 90 key up W\nat 150 key down Space\nat 151 key up Space\n";
    for (int frame = 149; frame <= 240; ++frame) {
        const std::string n = std::to_string(frame);
        script.append("at ").append(n).append(" dump j").append(n).append(".json\n");
    }
    script += "at 600 dump late.json\nat 600 capture late.png\n";
    ASSERT_EQ(replay(script, 601), 0) << e2e::readFile(folder + "/stderr.txt");

    // The scene's objects after the ground and the player, in the level's order.
    const std::vector<std::string> objects = objectsOf(dump("start.json"));
    ASSERT_EQ(objects.size(), 10u);
    const int kinds[] = {1, 20, 2, 3, 3, 3, 4, 4, 4, 4};
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(numberAfter(objects[i], "\"kind\":"), kinds[i]) << i;

    // One second of W: about 2 m along the camera's heading.
    const std::string w0 = dump("w0.json"), w1 = dump("w1.json");
    const double heading = numberAfter(part(w0, "camera", "player"), "\"heading\":");
    const std::vector<double> from = numbersAfter(part(w0, "player", "platformTime"), "\"position\":[");
    const std::vector<double> to = numbersAfter(part(w1, "player", "platformTime"), "\"position\":[");
    ASSERT_EQ(from.size(), 3u);
    ASSERT_EQ(to.size(), 3u);
    const double along = (to[0] - from[0]) * std::cos(heading) + (to[2] - from[2]) * std::sin(heading);
    const double across = -(to[0] - from[0]) * std::sin(heading) + (to[2] - from[2]) * std::cos(heading);
    EXPECT_NEAR(along, 2.0, 0.15);
    EXPECT_NEAR(across, 0.0, 0.05);

    // Space: JumpStarted, Airborne, Landed, Grounded with clips 4, 0, 4, 3.
    std::vector<std::pair<int, int>> states;
    for (int frame = 150; frame <= 240; ++frame) {
        const std::string player = part(dump(std::string("j").append(std::to_string(frame)).append(".json")), "player",
                                        "platformTime");
        const std::pair<int, int> s{int(numberAfter(player, "\"moveState\":")), int(numberAfter(player, "\"currentClip\":"))};
        if (states.empty() || states.back() != s) states.push_back(s);
    }
    EXPECT_EQ(states, (std::vector<std::pair<int, int>>{{1, 4}, {2, 0}, {3, 4}, {0, 3}}));

    // After ten seconds the falling boxes have landed; they may ride the platforms, so only a
    // box at rest on still ground has gone to sleep (grey).
    const std::string late = dump("late.json");
    const std::vector<std::string> lateObjects = objectsOf(late);
    ASSERT_EQ(lateObjects.size(), 10u);
    for (size_t i = 6; i < 10; ++i) {
        const std::vector<double> p = numbersAfter(lateObjects[i], "\"position\":[");
        ASSERT_EQ(p.size(), 3u);
        EXPECT_LT(p[1], 2.5) << i;
        if (numberAfter(lateObjects[i], "\"activation\":") == 2) {
            EXPECT_NEAR(p[1], 0.3, 0.01) << i;
        }
    }

    // The capture shows the character, a box and the grid where their bodies are.
    e2e::Image image;
    ASSERT_TRUE(e2e::readPng(folder + "/out/late.png", image));
    const std::string camera = part(late, "camera", "player");
    const std::vector<double> eye = numbersAfter(camera, "\"eye\":["), look = numbersAfter(camera, "\"lookAt\":[");
    ASSERT_EQ(eye.size(), 3u);
    ASSERT_EQ(look.size(), 3u);
    const graphics::Float3 e{float(eye[0]), float(eye[1]), float(eye[2])};
    const graphics::Matrix viewProjection = core::multiply(
        core::lookTo(e, {float(look[0] - eye[0]), float(look[1] - eye[1]), float(look[2] - eye[2])}, {0, 1, 0}),
        core::perspective(float(numberAfter(camera, "\"zoom\":")) * core::kPi / 4, 640.0f / 360.0f, 0.001f, 10000.0f));
    auto pixel = [&](const std::vector<double>& p) {
        const graphics::ScreenPoint s =
            graphics::projectToScreen({float(p[0]), float(p[1]), float(p[2])}, viewProjection, 640, 360);
        EXPECT_GT(s.depth, 0);
        const uint8_t* px = image.at(std::clamp(int(320 + s.x), 0, 639), std::clamp(int(180 + s.y), 0, 359));
        return std::array<int, 3>{px[0], px[1], px[2]};
    };
    const std::array<int, 3> character = pixel(numbersAfter(part(late, "player", "platformTime"), "\"position\":["));
    EXPECT_GT(character[0], 150);  // the white character
    EXPECT_NEAR(character[0], character[2], 30);
    const std::array<int, 3> box = pixel(numbersAfter(lateObjects[9], "\"position\":["));
    EXPECT_GT(box[2], box[0] + 40);  // riding the lifting platform: blue
    const std::array<int, 3> grid = pixel({0, 0, 2});
    EXPECT_LT(grid[0] + grid[1] + grid[2], 60);  // a black grid line
}

}  // namespace
