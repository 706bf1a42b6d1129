// The frame driver's own rules: the debug scene only in Debug mode, the rasterizer by F8 always.
#include "core/game_state.h"
#include "core/settings.h"
#include "frame/frame.h"
#include "gpu_test_device.h"
#include "graphics/graphics.h"
#include "text_test_support.h"

#include <gtest/gtest.h>

namespace {

struct FrameDriverTest : ::testing::Test {
    core::Settings savedSettings;
    void SetUp() override {
        if (!texttest::ensureFonts()) GTEST_SKIP() << "no OpenGL 3.3 context or no fonts";
        savedSettings = core::settings;
        core::debugToggles =
            core::DebugToggles{.showDebugOverlay = true, .debugOverlayPage = 1, .physicsDebugView = true};
    }
    void TearDown() override {
        core::settings = savedSettings;
        core::debugToggles = core::DebugToggles{};
        gputest::beginTestFrame();
    }
    // Draws issued by renderFrame alone.
    static uint64_t renderFrameDraws() {
        frame::beginFrame();
        const uint64_t before = gpu::counters.draws;
        frame::renderFrame();
        return gpu::counters.draws - before;
    }
};

TEST_F(FrameDriverTest, DebugSceneOnlyInDebugMode) {
    core::settings.debug = false;
    EXPECT_EQ(renderFrameDraws(), 0u);
    core::settings.debug = true;
    // Screen edges that put the second page's mouse totals inside the small test target: text
    // outside the target draws nothing.
    core::settings.screenRight = 0;
    core::settings.screenBottom = 200;
    EXPECT_GT(renderFrameDraws(), 0u);
}

TEST_F(FrameDriverTest, PhysicsViewSwitchesToWireframeEvenWithDebugOff) {
    core::settings.debug = false;
    for (bool wireframe : {true, false}) {
        core::debugToggles.physicsDebugView = wireframe;
        frame::beginFrame();
        graphics::bindShaderProgram(graphics::colorProgram);
        graphics::drawScreenRect(100, 60, -50, 30, {1, 1, 1, 1}, {1, 1, 1, 1});
        const gputest::Image image = gputest::endTestFrame();
        // Away from the diagonals the inside is empty in wireframe; the left edge shows either way.
        EXPECT_EQ(gputest::isClearColour(image.atScreen(-30, 0.5f)), wireframe) << "wireframe " << wireframe;
        bool edge = false;
        for (int d = -1; d <= 1; ++d) edge = edge || !gputest::isClearColour(image.atScreen(-50.0f + d, 0.5f));
        EXPECT_TRUE(edge);
    }
}

}  // namespace
