// The frame driver's share of the world: which game states move the platforms, step physics and
// move the camera.
#include "console/console.h"
#include "core/console_output.h"
#include "core/game_state.h"
#include "core/settings.h"
#include "core/timing.h"
#include "frame/frame.h"
#include "graphics/graphics.h"
#include "platform/platform.h"
#include "world_fixture.h"

namespace {

using world_test::FreshWorld;

// Runs one updateFrame for each combination of game state and console setting, and reads from its
// side effects whether physics stepped, the platforms advanced and the camera moved. A virtual
// clock makes the frame exactly 20 ms long, so the step count can be compared exactly. Each row
// rebuilds the world and plants starting values that a working frame must disturb. The globals
// changed on the way are put back after the loop.
TEST_F(FreshWorld, FrameStepsPhysicsAndCameraByGameState) {
    struct Row {
        const char* what;
        int32_t state;
        bool consoleOpen;
        bool steps;
        bool cameraMoves;
        bool control;  // cameraControlEnabled afterwards; it starts as consoleOpen, so any change shows
    };
    const Row rows[] = {
        {"running", core::Running, false, true, true, true},
        {"running, console open", core::Running, true, true, true, false},
        {"paused: only the free camera", core::Paused, false, false, true, true},
        {"paused, console open: nothing", core::Paused, true, false, false, true},
        {"exit pending: nothing", core::ExitPending, false, false, false, false},
    };
    const core::Settings savedSettings = core::settings;
    core::settings.aspectRatio = 16.0f / 9.0f;
    platform::useVirtualClock(1000.0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // SetUp replaces devConsole and builds new objects, so the console flag and the cube have
        // to be set after it.
        SetUp();
        world::startScene();
        world::platformTime = 0.0;
        // Three metres up the cube is in free fall, so a single physics step is enough to change
        // its position.
        spawnCube(-2, 3, 2);
        core::frameTimer = core::FrameTimer{};
        // Ticks the reset timer before the clock moves, giving the frame below a starting point to
        // measure its 20 ms from.
        core::tickTimer(core::kSlotFrame);
        core::gameState = row.state;
        console::devConsole.consoleOpen = row.consoleOpen;
        world::camera = world::Camera{};
        world::camera.cameraControlEnabled = row.consoleOpen;
        world::camera.eye.position = {99, 99, 99};
        world::camera.eye.rate = 1.0;
        const uint64_t steps = world::internalStepCount;
        const btVector3 cube = positionOf(*world::worldObjects.back());

        platform::advanceVirtualClock(20.0);  // whole milliseconds: 4.8 fixed steps
        frame::updateFrame();

        // 0.020 s at 240 steps per second is 4.8, so four whole steps run and the fraction is left
        // over.
        EXPECT_EQ(world::internalStepCount - steps, row.steps ? 4u : 0u);
        EXPECT_EQ(world::platformTime > 0.0, row.steps);  // the platforms stand still unless running
        EXPECT_EQ(positionOf(*world::worldObjects.back()) != cube, row.steps);
        EXPECT_EQ(world::camera.eye.position.x != 99.0f, row.cameraMoves);
        EXPECT_EQ(world::camera.cameraControlEnabled, row.control);
    }
    platform::useRealClock();
    core::settings = savedSettings;
    core::gameState = core::Booting;
    core::frameTimer = core::FrameTimer{};
    world::camera = world::Camera{};
    world::cameraRig = world::CameraRig{};
    world::platformTime = 0.0;
    world::playerCharacter = world::PlayerCharacter{};
    console::devConsole = console::DevConsole{};
    core::consoleOutput = core::ConsoleOutput{};
}

}  // namespace
