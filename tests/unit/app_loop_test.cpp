// Main loop draining and quit order, game-state transitions, window procedure keys.
#include "app/app.h"
#include "console/console.h"
#include "core/console_output.h"
#include "core/game_state.h"
#include "core/paths.h"
#include "core/settings.h"
#include "frame/frame.h"
#include "input/input.h"
#include "platform/linux/window_internal.h"

#include <gtest/gtest.h>

namespace {

// Messages are put through the real queue, main loop and window procedure, and key states through
// the game-state update, to check what each leaves behind. The fixture resets the globals they
// share and installs an after-frame hook that counts frames. Loop tests post messages first and
// then call runMainLoop, which returns once it has met a quit. The other fixture tests call the
// window procedure or updateGameState directly, so that each step can be checked by itself.
struct LoopTest : ::testing::Test {
    platform::Window window;

    void SetUp() override {
        platform::clearMessageQueue();
        platform::setMessageBoxesSuppressed(true);
        window = platform::Window{};
        // Messages dispatched to this plain Window object reach the application's own procedure.
        window.procedure = app::windowProcedure;
        core::settings = core::Settings{};
        core::debugToggles = core::DebugToggles{};
        core::gameState = core::Running;
        console::devConsole = console::DevConsole{};
        core::consoleOutput = core::ConsoleOutput{};
        input::keyboard = input::Keyboard{};
        frames = 0;
        core::afterFrameHook = [](uint64_t) { ++frames; };
    }
    void TearDown() override {
        // The hook and the queue are global. Messages are posted with a pointer to this fixture's
        // window, so none should stay queued once the fixture is gone.
        core::afterFrameHook = nullptr;
        platform::clearMessageQueue();
    }
    void postKey(uint64_t vk) { platform::postMessage(&window, platform::kMsgKeyDown, vk, 1); }

    // Static, so that the hook, a lambda without captures, can count in it; SetUp sets it back to
    // zero.
    static inline int frames = 0;
};

TEST_F(LoopTest, QuitInABurstStillDrainsAndRunsOneMoreFrame) {
    postKey(0x75);  // F6
    // The quit sits between the keys on purpose: the two keys behind it must still be dispatched
    // before the loop ends. The one frame runs after the whole burst, and the 0 given here comes
    // back as the loop's result.
    platform::postQuitMessage(0);
    postKey(0x75);
    postKey(0x77);  // F8
    EXPECT_EQ(app::runMainLoop(), 0u);
    EXPECT_EQ(frames, 1);
    EXPECT_FALSE(core::debugToggles.showDebugOverlay);  // both F6 presses were dispatched
    EXPECT_TRUE(core::debugToggles.physicsDebugView);
    EXPECT_TRUE(core::frameMessages.messageSeen);
    EXPECT_TRUE(core::frameMessages.keyDownSeen);
}

TEST_F(LoopTest, CloseLeadsToDestroyLeadsToQuit) {
    // Only the close is posted by the test; the destroy and the quit have to follow from handling
    // it.
    platform::postMessage(&window, platform::kMsgClose);
    EXPECT_EQ(app::runMainLoop(), 0u);
    EXPECT_TRUE(platform::isWindowDestroyed(&window));
    EXPECT_EQ(frames, 1);  // the quit is posted while draining and removed in the same pump
}

TEST_F(LoopTest, DebugKeysStepAndWrap) {
    auto key = [&](uint64_t vk) { app::windowProcedure(&window, platform::kMsgKeyDown, vk, 1); };
    // There are two overlay pages, so F7 goes from 0 to 1 and back to 0.
    key(0x76);
    EXPECT_EQ(core::debugToggles.debugOverlayPage, 1);
    key(0x76);
    EXPECT_EQ(core::debugToggles.debugOverlayPage, 0);
    // No world objects: comma goes to -1 and period never wraps (the unsigned bound is huge).
    key(0xBC);
    EXPECT_EQ(core::debugToggles.selectedObjectIndex, -1);
    // Two steps up from -1: first 0, then 1.
    key(0xBE);
    key(0xBE);
    EXPECT_EQ(core::debugToggles.selectedObjectIndex, 1);
    // Auto-repeat toggles again.
    key(0x75);
    // Three F6 key-downs with no key-up between them count as three toggles, off to on to off to
    // on.
    key(0x75);
    key(0x75);
    EXPECT_TRUE(core::debugToggles.showDebugOverlay);
    // While the console is open the keys do nothing.
    console::devConsole.consoleOpen = true;
    key(0x77);
    key(0x76);
    EXPECT_FALSE(core::debugToggles.physicsDebugView);
    EXPECT_EQ(core::debugToggles.debugOverlayPage, 0);
}

// One row of the transition table: the state and inputs before a single update, then what must
// hold after it. The flags escape, pause and devConsole are keys pressed in that frame. The new
// state and the quit are separate results: with debug on, Escape posts a quit and leaves the state
// as it was, while without debug the first Escape only leads to ExitPending and another one there
// quits.
struct StateCase {
    int32_t from;
    bool debug, consoleOpen, consoleEnabled, escape, pause, devConsole;
    int32_t to;
    bool quits;
    bool consoleOpenAfter;
};

TEST_F(LoopTest, GameStateTransitions) {
    using namespace core;
    const StateCase cases[] = {
        {core::Running, true, false, false, true, false, false, core::Running, true, false},
        {core::Running, false, false, false, true, false, false, core::ExitPending, false, false},
        {core::Running, false, false, false, false, true, false, core::Paused, false, false},
        {core::Running, false, false, false, true, true, false, core::ExitPending, false, false},  // Escape wins
        {core::Paused, false, false, false, false, true, false, core::Running, false, false},
        {core::Paused, true, false, false, true, false, false, core::Paused, true, false},
        {core::Paused, false, false, false, true, false, false, core::ExitPending, false, false},
        {core::ExitPending, false, false, false, true, false, false, core::ExitPending, true, false},
        {core::ExitPending, false, false, false, false, true, false, core::ExitPending, false, false},
        {core::Running, false, true, true, true, true, false, core::Running, false, true},   // console open: ignored
        {core::Running, true, true, true, false, false, true, core::Running, false, false},  // console key closes it
        {core::Running, true, false, true, false, false, true, core::Running, false, true},
        {Running, false, false, false, false, false, true, Running, false, false},  // not enabled
    };
    for (const StateCase& c : cases) {
        // Run again for each row, so that a quit message, an open console or a key state from the
        // row before cannot leak into this one.
        SetUp();
        core::gameState = c.from;
        core::settings.debug = c.debug;
        console::devConsole.consoleOpen = c.consoleOpen;
        console::devConsole.consoleEnabled = c.consoleEnabled;
        // Rows without Escape set it to Held instead of Up, which also shows that holding the key
        // does nothing: only the frame of the press counts.
        input::keyboard.slots[input::kSlotEscape].state = c.escape ? input::Pressed : input::Held;
        input::keyboard.slots[input::kSlotPause].state = c.pause ? input::Pressed : input::Up;
        input::keyboard.slots[input::kSlotDevConsole].state = c.devConsole ? input::Pressed : input::Up;
        frame::updateGameState();
        EXPECT_EQ(core::gameState, c.to) << "from " << c.from;
        platform::Message m;
        // The id is read only if a message was there, so an empty queue counts as no quit.
        EXPECT_EQ(platform::peekMessage(m) && m.id == platform::kMsgQuit, c.quits) << "from " << c.from;
        EXPECT_EQ(console::devConsole.consoleOpen, c.consoleOpenAfter) << "from " << c.from;
    }
}

// The base folder is global, so it is saved and put back by hand. The checks are EXPECT, which
// carries on after a mismatch, so the restoring line is still reached.
TEST(BasePath, ExactlyOneSeparator) {
    const std::wstring saved = core::baseFolder;
    core::baseFolder = L"/opt/brimvale";
    EXPECT_EQ(core::makeBasePath(L"log.txt"), L"/opt/brimvale/log.txt");
    core::baseFolder = L"/opt/brimvale/";
    // Folder and name both bring a slash here, and only one remains.
    EXPECT_EQ(core::makeBasePath(L"/log.txt"), L"/opt/brimvale/log.txt");
    core::baseFolder = saved;
    EXPECT_EQ(platform::removeFileSpec(L"/a/b/brimvale"), L"/a/b");
    // Directly under the root the slash is kept, since removing it would leave an empty path.
    EXPECT_EQ(platform::removeFileSpec(L"/brimvale"), L"/");
}

}  // namespace
