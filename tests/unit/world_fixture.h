// A fresh physics world per test, as start-up builds it.
#pragma once

#include "console/console.h"
#include "core/console_output.h"
#include "core/game_state.h"
#include "world/world_internal.h"

#include <gtest/gtest.h>

namespace world_test {

// SetUp first destroys whatever world is there, so it can be called again halfway through a test
// to start over, as the table tests do for each row. The new world already holds two objects, the
// ground and the player.
class FreshWorld : public ::testing::Test {
protected:
    void SetUp() override {
        world::destroyPhysics();
        // A negative count means no allocation is made to fail; set before initPhysics, which must
        // get its memory.
        world::allocationsBeforeFailure = -1;
        world::debugLineSink = nullptr;
        world::debugTextSink = nullptr;
        core::debugToggles = core::DebugToggles{};
        ASSERT_EQ(world::initPhysics(), kStatusOk);
        console::devConsole = console::DevConsole{};  // without the start-up log line
        core::consoleOutput = core::ConsoleOutput{};
    }
    void TearDown() override {
        world::allocationsBeforeFailure = -1;
        world::debugLineSink = nullptr;
        world::debugTextSink = nullptr;
        world::destroyPhysics();
    }

    static void runFrames(int frames, double seconds = 1.0 / 60.0) {
        for (int i = 0; i < frames; ++i) world::stepPhysics(seconds);
    }
    static btVector3 positionOf(const world::WorldObject& object) {
        return object.body->getWorldTransform().getOrigin();
    }
    // A failed spawn is reported but does not stop the test, and the reference is then to whatever
    // object was last.
    static world::WorldObject& spawnCube(float x, float y, float z) {
        EXPECT_TRUE(world::spawnBuiltinObject(L"cube", x, y, z));
        return *world::worldObjects.back();
    }
};

}  // namespace world_test
