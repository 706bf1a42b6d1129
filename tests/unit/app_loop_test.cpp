// Main loop draining and quit order, game-state transitions, window procedure keys.
#include "app/app.h"
#include "console/console.h"
#include "input/input.h"
#include "platform/window_internal.h"

#include <gtest/gtest.h>

namespace {

struct LoopTest : ::testing::Test {
    platform::Window window;

    void SetUp() override {
        platform::clearMessageQueue();
        platform::setMessageBoxesSuppressed(true);
        window = platform::Window{};
        window.procedure = app::windowProcedure;
        app::settings = app::Settings{};
        app::debugToggles = app::DebugToggles{};
        app::gameState = app::Running;
        console::devConsole = console::DevConsole{};
        input::keyboard = input::Keyboard{};
        frames = 0;
        app::afterFrameHook = [](uint64_t) { ++frames; };
    }
    void TearDown() override {
        app::afterFrameHook = nullptr;
        platform::clearMessageQueue();
    }
    void postKey(uint64_t vk) { platform::postMessage(&window, platform::kMsgKeyDown, vk, 1); }

    static inline int frames = 0;
};

TEST_F(LoopTest, QuitInABurstStillDrainsAndRunsOneMoreFrame) {
    postKey(0x75);  // F6
    platform::postQuitMessage(0);
    postKey(0x75);
    postKey(0x77);  // F8
    EXPECT_EQ(app::runMainLoop(), 0u);
    EXPECT_EQ(frames, 1);
    EXPECT_FALSE(app::debugToggles.showDebugOverlay);  // both F6 presses were dispatched
    EXPECT_TRUE(app::debugToggles.physicsDebugView);
    EXPECT_TRUE(app::frameMessages.messageSeen);
    EXPECT_TRUE(app::frameMessages.keyDownSeen);
}

TEST_F(LoopTest, CloseLeadsToDestroyLeadsToQuit) {
    platform::postMessage(&window, platform::kMsgClose);
    EXPECT_EQ(app::runMainLoop(), 0u);
    EXPECT_TRUE(platform::isWindowDestroyed(&window));
    EXPECT_EQ(frames, 1);  // the quit is posted while draining and removed in the same pump
}

TEST_F(LoopTest, DebugKeysStepAndWrap) {
    auto key = [&](uint64_t vk) { app::windowProcedure(&window, platform::kMsgKeyDown, vk, 1); };
    key(0x76);
    EXPECT_EQ(app::debugToggles.debugOverlayPage, 1);
    key(0x76);
    EXPECT_EQ(app::debugToggles.debugOverlayPage, 0);
    // No world objects: comma goes to -1 and period never wraps (the unsigned bound is huge).
    key(0xBC);
    EXPECT_EQ(app::debugToggles.selectedObjectIndex, -1);
    key(0xBE);
    key(0xBE);
    EXPECT_EQ(app::debugToggles.selectedObjectIndex, 1);
    // Auto-repeat toggles again.
    key(0x75);
    key(0x75);
    key(0x75);
    EXPECT_TRUE(app::debugToggles.showDebugOverlay);
    // While the console is open the keys do nothing.
    console::devConsole.consoleOpen = true;
    key(0x77);
    key(0x76);
    EXPECT_FALSE(app::debugToggles.physicsDebugView);
    EXPECT_EQ(app::debugToggles.debugOverlayPage, 0);
}

struct StateCase {
    int32_t from;
    bool debug, consoleOpen, consoleEnabled, escape, pause, devConsole;
    int32_t to;
    bool quits;
    bool consoleOpenAfter;
};

TEST_F(LoopTest, GameStateTransitions) {
    using namespace app;
    const StateCase cases[] = {
        {Running, true, false, false, true, false, false, Running, true, false},
        {Running, false, false, false, true, false, false, ExitPending, false, false},
        {Running, false, false, false, false, true, false, Paused, false, false},
        {Running, false, false, false, true, true, false, ExitPending, false, false},  // Escape wins
        {Paused, false, false, false, false, true, false, Running, false, false},
        {Paused, true, false, false, true, false, false, Paused, true, false},
        {Paused, false, false, false, true, false, false, ExitPending, false, false},
        {ExitPending, false, false, false, true, false, false, ExitPending, true, false},
        {ExitPending, false, false, false, false, true, false, ExitPending, false, false},
        {Running, false, true, true, true, true, false, Running, false, true},   // console open: ignored
        {Running, true, true, true, false, false, true, Running, false, false},  // console key closes it
        {Running, true, false, true, false, false, true, Running, false, true},
        {Running, false, false, false, false, false, true, Running, false, false},  // not enabled
    };
    for (const StateCase& c : cases) {
        SetUp();
        gameState = c.from;
        settings.debug = c.debug;
        console::devConsole.consoleOpen = c.consoleOpen;
        console::devConsole.consoleEnabled = c.consoleEnabled;
        input::keyboard.slots[input::kSlotEscape].state = c.escape ? input::Pressed : input::Held;
        input::keyboard.slots[input::kSlotPause].state = c.pause ? input::Pressed : input::Up;
        input::keyboard.slots[input::kSlotDevConsole].state = c.devConsole ? input::Pressed : input::Up;
        updateGameState();
        EXPECT_EQ(gameState, c.to) << "from " << c.from;
        platform::Message m;
        EXPECT_EQ(platform::peekMessage(m) && m.id == platform::kMsgQuit, c.quits) << "from " << c.from;
        EXPECT_EQ(console::devConsole.consoleOpen, c.consoleOpenAfter) << "from " << c.from;
    }
}

TEST(BasePath, ExactlyOneSeparator) {
    const std::wstring saved = app::baseFolder;
    app::baseFolder = L"/opt/brimvale";
    EXPECT_EQ(app::makeBasePath(L"log.txt"), L"/opt/brimvale/log.txt");
    app::baseFolder = L"/opt/brimvale/";
    EXPECT_EQ(app::makeBasePath(L"/log.txt"), L"/opt/brimvale/log.txt");
    app::baseFolder = saved;
    EXPECT_EQ(platform::removeFileSpec(L"/a/b/brimvale"), L"/a/b");
    EXPECT_EQ(platform::removeFileSpec(L"/brimvale"), L"/");
}

}  // namespace
