// The physics world, the camera key and the playable level, through the replay tool's dumps and
// captures.
#include "core/game_state.h"
#include "fixture.h"
#include "graphics/graphics.h"
#include "png_reader.h"
#include "world/world.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Each test runs a script of "at FRAME action" lines through replay, then judges the world by what
// the run wrote: JSON dumps and, for the last test, a PNG. A nonzero result ends the test with the
// tool's errors before any output is read. The frame count given to replay is one above the last
// frame the script names, and 60 frames make one second of play. SetUp fixes the window at 640 by
// 360, the size the last test projects with.
struct WorldReplay : e2e::ReplayFixture {
    void SetUp() override { config("[display]\nWindowWidth=640\nWindowHeight=360\n"); }
};

TEST_F(WorldReplay, PlayerRestsOnTheGroundBehindTheAttachedCamera) {
    ASSERT_EQ(replay("at 120 dump rest.json\n", 121), 0) << errors();
    const e2e::Json rest = dump("rest.json");
    EXPECT_EQ(rest["objects"].size(), 10u);
    const double height = rest["player"]["position"][1].num();
    // The band around 0.3 fails a player still falling after two seconds as well as one sunk into
    // the ground.
    EXPECT_GT(height, 0.25);
    EXPECT_LT(height, 0.35);
    EXPECT_TRUE(rest["camera"]["attached"].isTrue());
    EXPECT_EQ(rest["gameState"].num(), double(core::Running));
}

TEST_F(WorldReplay, FFreesTheCameraAndPausesTheWorldUntilPressedAgain) {
    // F is held for one frame each time. The two free dumps are taken on neighbouring frames, so a
    // body that still moved would differ between them.
    ASSERT_EQ(replay("at 121 key down F\nat 122 key up F\nat 124 dump free.json\nat 125 dump free2.json\n"
                     "at 126 key down F\nat 127 key up F\nat 129 dump back.json\n",
                     130),
              0)
        << errors();
    const e2e::Json free = dump("free.json");
    EXPECT_TRUE(free["camera"]["attached"].isFalse());
    EXPECT_EQ(free["gameState"].num(), double(core::Paused));
    // Paused: the world stands still.
    EXPECT_TRUE(free["objects"] == dump("free2.json")["objects"]);

    const e2e::Json back = dump("back.json");
    EXPECT_TRUE(back["camera"]["attached"].isTrue());
    EXPECT_EQ(back["gameState"].num(), double(core::Running));
}

TEST_F(WorldReplay, LevelHasItsObjectsInOrder) {
    ASSERT_EQ(replay("at 2 dump start.json\n", 3), 0) << errors();
    // The scene's objects after the ground and the player, in the level's order.
    const e2e::Json objects = dump("start.json")["objects"];
    ASSERT_EQ(objects.size(), 10u);
    using namespace world;
    // Other tests pick bodies by their place in this list: 6 to 9 are the falling boxes, and the
    // capture test looks up 9. An object inserted earlier shifts those indices.
    const BodyKind kinds[] = {Static,    Character, StaticCcd, Kinematic, Kinematic,
                              Kinematic, Dynamic,   Dynamic,   Dynamic,   Dynamic};
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(objects[i]["kind"].num(), double(kinds[i])) << i;
}

TEST_F(WorldReplay, OneSecondOfWalkingGoesTwoMetresAlongTheCamera) {
    // The first dump comes one frame before W goes down, the second on the sixtieth frame with it
    // held.
    ASSERT_EQ(replay("at 29 dump w0.json\nat 30 key down W\nat 89 dump w1.json\nat 90 key up W\n", 91), 0) << errors();
    const e2e::Json w0 = dump("w0.json"), w1 = dump("w1.json");
    const double heading = w0["camera"]["heading"].num();
    const std::vector<double> from = w0["player"]["position"].numbers(), to = w1["player"]["position"].numbers();
    ASSERT_EQ(from.size(), 3u);
    ASSERT_EQ(to.size(), 3u);
    // The step over the ground is split along the heading (cos, sin) and at right angles to it,
    // leaving out height. With heading 0, a step of 2 in x gives along 2 and across 0.
    const double along = (to[0] - from[0]) * std::cos(heading) + (to[2] - from[2]) * std::sin(heading);
    const double across = -(to[0] - from[0]) * std::sin(heading) + (to[2] - from[2]) * std::cos(heading);
    EXPECT_NEAR(along, 2.0, 0.15);
    EXPECT_NEAR(across, 0.0, 0.05);
}

TEST_F(WorldReplay, SpaceJumpsThroughItsMoveStatesAndClips) {
    std::string text = "at 150 key down Space\nat 151 key up Space\n";
    for (int frame = 150; frame <= 240; ++frame) {
        const std::string n = std::to_string(frame);
        text.append("at ").append(n).append(" dump j").append(n).append(".json\n");  // GCC 12 warns on "at " + n
    }
    ASSERT_EQ(replay(text, 241), 0) << errors();
    // Each change of move state and clip, in order.
    std::vector<std::pair<int, int>> states;
    for (int frame = 150; frame <= 240; ++frame) {
        const e2e::Json player = dump(std::string("j").append(std::to_string(frame)).append(".json"))["player"];
        const std::pair<int, int> s{int(player["moveState"].num()), int(player["currentClip"].num())};
        // Repeats are folded, so A, A, B, B leaves A, B. The pair is compared as a whole, so a
        // change of clip alone also adds an entry.
        if (states.empty() || states.back() != s) states.push_back(s);
    }
    EXPECT_EQ(states, (std::vector<std::pair<int, int>>{
                          {world::JumpStarted, 4}, {world::Airborne, 0}, {world::Landed, 4}, {world::Grounded, 3}}));
}

// Ten seconds of play: a second's walk, a jump, then standing while the boxes settle.
const std::string kWalkJumpAndWait =
    "at 30 key down W\nat 90 key up W\nat 150 key down Space\nat 151 key up Space\n"
    "at 600 dump late.json\nat 600 capture late.png\n";

TEST_F(WorldReplay, FallingBoxesLandAndOnlyThoseAtRestSleep) {
    ASSERT_EQ(replay(kWalkJumpAndWait, 601), 0) << errors();
    // After ten seconds the falling boxes have landed; they may ride the platforms, so only a
    // box at rest on still ground has gone to sleep (grey).
    const e2e::Json objects = dump("late.json")["objects"];
    ASSERT_EQ(objects.size(), 10u);
    for (size_t i = 6; i < 10; ++i) {
        const double height = objects[i]["position"][1].num();
        EXPECT_LT(height, 2.5) << i;
        // 2 is Bullet's ISLAND_SLEEPING. A box still awake has only the height limit above to
        // meet.
        if (objects[i]["activation"].num() == 2) {
            EXPECT_NEAR(height, 0.3, 0.01) << i;
        }
    }
}

TEST_F(WorldReplay, CaptureShowsCharacterBoxAndGridWhereTheirBodiesAre) {
    ASSERT_EQ(replay(kWalkJumpAndWait, 601), 0) << errors();
    const e2e::Json late = dump("late.json");
    e2e::Image image;
    ASSERT_TRUE(e2e::readPng(folder + "/out/late.png", image));
    const e2e::Json camera = late["camera"];
    const std::vector<double> eye = camera["eye"].numbers(), look = camera["lookAt"].numbers();
    ASSERT_EQ(eye.size(), 3u);
    ASSERT_EQ(look.size(), 3u);
    const graphics::Float3 e{float(eye[0]), float(eye[1]), float(eye[2])};
    // Rebuilds the camera from the dump: the view direction is lookAt minus eye, and zoom scales
    // an angle of 45 degrees, so zoom 0.5 gives 22.5.
    const graphics::Matrix viewProjection = core::multiply(
        core::lookTo(e, {float(look[0] - eye[0]), float(look[1] - eye[1]), float(look[2] - eye[2])}, {0, 1, 0}),
        core::perspective(float(camera["zoom"].num()) * core::kPi / 4, 640.0f / 360.0f, 0.001f, 10000.0f));
    auto pixel = [&](const std::vector<double>& p) {
        const graphics::ScreenPoint s =
            graphics::projectToScreen({float(p[0]), float(p[1]), float(p[2])}, viewProjection, 640, 360);
        EXPECT_GT(s.depth, 0);
        // The projected point counts from the middle of the window, so (0, 0) reads pixel (320,
        // 180). A point past the border reads the nearest edge pixel.
        const uint8_t* px = image.at(std::clamp(int(320 + s.x), 0, 639), std::clamp(int(180 + s.y), 0, 359));
        return std::array<int, 3>{px[0], px[1], px[2]};
    };
    const std::array<int, 3> character = pixel(late["player"]["position"].numbers());
    EXPECT_GT(character[0], 150);  // the white character
    // Red close to blue means no strong tint, which brightness alone would not tell.
    EXPECT_NEAR(character[0], character[2], 30);
    const std::array<int, 3> box = pixel(late["objects"][9]["position"].numbers());
    EXPECT_GT(box[2], box[0] + 40);  // riding the lifting platform: blue
    const std::array<int, 3> grid = pixel({0, 0, 2});
    EXPECT_LT(grid[0] + grid[1] + grid[2], 60);  // a black grid line
}

}  // namespace
