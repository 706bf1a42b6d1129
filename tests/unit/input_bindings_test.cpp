// Bindings: the event and end-of-frame transitions, keyboard and mouse records, the configured
// keys, and what the message handler does with each kind of message.
#include "input_fixture.h"

#include "core/console_output.h"
#include "core/game_state.h"
#include "core/settings.h"
#include "core/status.h"
#include "platform/linux/window_internal.h"

#include <string>

using namespace input;
using input_test::InputTest;
using input_test::rawHid;
using input_test::rawKey;
using input_test::rawMouse;

namespace {

constexpr uint32_t kDown = platform::kMsgKeyDown;
constexpr uint32_t kUp = platform::kMsgKeyUp;

TEST(BindingTransitions, EveryStateUnderPressReleaseAndAdvance) {
    struct Row {
        BindingState from, afterPress, afterRelease, afterAdvance;
    };
    // Inactive absorbs all three events. Elsewhere a press gives Pressed except on Held, which
    // stays Held so that auto-repeat is no new press; a release gives Released, even from Up; the
    // end-of-frame step turns Pressed into Held and Released into Up.
    const Row rows[] = {
        {Inactive, Inactive, Inactive, Inactive}, {Up, Pressed, Released, Up},
        {Pressed, Pressed, Released, Held},       {Held, Held, Released, Held},
        {Released, Pressed, Released, Up},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(stateName(r.from));
        InputBinding b;
        b.state = r.from;
        pressBinding(b);
        EXPECT_EQ(b.state, r.afterPress);
        b.state = r.from;
        releaseBinding(b);
        EXPECT_EQ(b.state, r.afterRelease);
        b.state = r.from;
        advanceBinding(b);
        EXPECT_EQ(b.state, r.afterAdvance);
    }
}

class KeyboardTest : public InputTest {
protected:
    // The configuration must be loaded before initInputDevices(), which binds the keys from
    // core::settings. Loading it for each test also undoes settings that another test changed.
    void SetUp() override {
        InputTest::SetUp();
        core::loadConfiguration(L"/nonexistent/config.ini");  // every default
        ASSERT_EQ(initInputDevices(), kStatusOk);
    }

    struct Event {
        uint16_t vk;
        uint32_t message;
    };
    // Runs one frame per entry: the events through the handler, the state of slot read as
    // the frame's update would see it, then the end-of-frame step.
    std::vector<BindingState> run(KeyboardSlot slot, const std::vector<std::vector<Event>>& frames) {
        std::vector<BindingState> seen;
        for (const auto& frame : frames) {
            for (const Event& e : frame) handleInputMessage(rawKey(e.vk, e.message));
            seen.push_back(keyboard.slots[slot].state);
            endFrameInput();
        }
        return seen;
    }
};

TEST_F(KeyboardTest, FrameByFrameStatesOfTheForwardKey) {
    constexpr uint16_t W = 0x57;
    struct Case {
        const char* name;
        std::vector<std::vector<Event>> frames;
        std::vector<BindingState> expected;
    };
    // In the row that releases and presses again, W goes down in frame one and is Held after its
    // end step; in frame two the key-up gives Released and the key-down Pressed, so that frame
    // shows Pressed and the third shows Held.
    const Case cases[] = {
        {"press, hold, let go", {{{W, kDown}}, {}, {}, {{W, kUp}}, {}}, {Pressed, Held, Held, Released, Up}},
        {"pressed and released in one frame", {{{W, kDown}, {W, kUp}}, {}}, {Released, Up}},
        {"auto-repeat stays held", {{{W, kDown}}, {{W, kDown}}, {{W, kDown}, {W, kDown}}}, {Pressed, Held, Held}},
        {"key up while up", {{{W, kUp}}, {}}, {Released, Up}},
        {"released then pressed again in one frame",
         {{{W, kDown}}, {{W, kUp}, {W, kDown}}, {}},
         {Pressed, Pressed, Held}},
        {"system key messages are ignored", {{{W, 0x0104}}, {{W, 0x0105}}}, {Up, Up}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases end in different states, Held after the auto-repeat row for one, and the bindings
        // carry over, so each case has to start from Up.
        keyboard.slots[kSlotForward].state = Up;
        EXPECT_EQ(run(kSlotForward, c.frames), c.expected);
    }
}

// "Pressed this frame" as the game-state update asks it, frame by frame, for event sequences
// that a loaded machine packs into one pump.
TEST_F(KeyboardTest, APressCountsForItsFrameEvenWhenReleasedBeforeTheFrameReadsIt) {
    constexpr uint16_t P = 0x50;
    struct Case {
        const char* name;
        std::vector<std::vector<Event>> frames;
        // pressed and states are separate answers: after a tap the state is already Released, yet
        // isPressed() still says true until the end-of-frame step.
        std::vector<bool> pressed;
        std::vector<BindingState> states;
    };
    // In the last frame of the auto-repeat row, a key-down on a held key is no new press, so the
    // key-up leaves Released with pressed false. A tap ends in the same state, but with pressed
    // true.
    const Case cases[] = {
        {"a tap inside one frame", {{{P, kDown}, {P, kUp}}, {}}, {true, false}, {Released, Up}},
        {"two taps inside one frame",
         {{{P, kDown}, {P, kUp}, {P, kDown}, {P, kUp}}, {}},
         {true, false},
         {Released, Up}},
        {"a held key let go and pressed anew inside one frame",
         {{{P, kDown}}, {}, {{P, kUp}, {P, kDown}}, {}},
         {true, false, true, false},
         {Pressed, Held, Pressed, Held}},
        {"auto-repeat of a held key",
         {{{P, kDown}}, {{P, kDown}}, {{P, kDown}, {P, kUp}}},
         {true, false, false},
         {Pressed, Held, Released}},
        {"a key-up alone", {{{P, kUp}}, {}}, {false, false}, {Released, Up}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole record is replaced, as isPressed() depends on more than the state. This also
        // drops the key codes, so initInputDevices() has to bind them again before an event can
        // reach its slot.
        keyboard = Keyboard{};
        ASSERT_EQ(initInputDevices(), kStatusOk);
        std::vector<bool> pressed;
        std::vector<BindingState> states;
        for (const auto& frame : c.frames) {
            for (const Event& e : frame) handleInputMessage(rawKey(e.vk, e.message));
            pressed.push_back(isPressed(keyboard.slots[kSlotPause]));
            states.push_back(keyboard.slots[kSlotPause].state);
            endFrameInput();
        }
        EXPECT_EQ(pressed, c.pressed);
        EXPECT_EQ(states, c.states);  // the states themselves are as they always were
    }
}

TEST_F(KeyboardTest, DefaultBindingsAndTheirNames) {
    struct Row {
        KeyboardSlot slot;
        uint16_t code;
        const char* name;
    };
    const Row rows[] = {
        {kSlotEnter, 0x0D, "Enter"},
        {kSlotEscape, 0x1B, "Esc"},
        {kSlotShift, 0xA0, "Left Shift"},
        {kSlotCtrl, 0xA2, "Left Ctrl"},
        {kSlotAlt, 0xA4, "Left Alt"},
        {kSlotSpace, 0x20, "Space"},
        {kSlotDevConsole, 0xC0, "OEM3 (~`)"},
        {kSlotSnapshot, 0x7B, "F12"},
        {kSlotPause, 0x50, "P"},
        {kSlotForward, 0x57, "W"},
        {kSlotBackward, 0x53, "S"},
        {kSlotLeft, 0x41, "A"},
        {kSlotRight, 0x44, "D"},
        {kSlotSprint, 0xA0, "Left Shift"},
        {kSlotJump, 0x20, "Space"},
        {kSlotAction, 0x45, "E"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(keyboard.slots[r.slot].keyCode, r.code) << int(r.slot);
        EXPECT_EQ(keyboard.slots[r.slot].name, r.name) << int(r.slot);
    }
    // Slots 6 to 9 get no key from the defaults and keep code 0.
    for (size_t slot = 6; slot <= 9; ++slot) {
        EXPECT_EQ(keyboard.slots[slot].keyCode, 0);
        EXPECT_EQ(keyboard.slots[slot].name, "");
    }
}

// Several slots may carry one code; all of them react, and nothing else does.
TEST_F(KeyboardTest, SharedCodesMoveEverySlotThatCarriesThem) {
    core::settings.kDevConsole = 0x1B;
    core::settings.kLeft = 0x10041;
    ASSERT_EQ(initInputDevices(), kStatusOk);
    EXPECT_EQ(keyboard.slots[kSlotLeft].keyCode, 0x41);
    EXPECT_EQ(keyboard.slots[kSlotLeft].name, "???");

    struct Row {
        uint16_t vk;
        std::vector<size_t> slots;
    };
    const Row rows[] = {
        {0xA0, {kSlotShift, kSlotSprint}},
        {0x20, {kSlotSpace, kSlotJump}},
        {0x1B, {kSlotEscape, kSlotDevConsole}},
        {0x41, {kSlotLeft}},
        {0x42, {}},  // no binding carries B
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.vk);
        // A fresh keyboard clears the presses of the previous row; the settings are untouched, so
        // the same changed keys are bound again.
        keyboard = Keyboard{};
        ASSERT_EQ(initInputDevices(), kStatusOk);
        handleInputMessage(rawKey(r.vk, kDown));
        // Walks all slots, so one that reacts without carrying the code fails the row just like
        // one that stays still.
        for (size_t slot = 0; slot < kKeyboardSlots; ++slot) {
            const bool expected = std::find(r.slots.begin(), r.slots.end(), slot) != r.slots.end();
            EXPECT_EQ(keyboard.slots[slot].state, expected ? Pressed : Up) << "slot " << slot;
        }
    }
}

TEST_F(KeyboardTest, StartUpStepLogsAndAFailedRegistrationBindsNothing) {
    const auto& lines = core::consoleOutput.outputLines;
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(L"Initializing RID objects..."), std::wstring::npos);
    EXPECT_NE(lines.back().find(L" done!"), std::wstring::npos);

    // A window that is gone cannot receive raw input.
    platform::Window gone;
    gone.destroyed = true;
    platform::Window* saved = core::mainWindow;
    core::mainWindow = &gone;
    keyboard = Keyboard{};
    // A fresh controller record says connected, so the check at the end can tell whether the
    // failed start still probed: a probe that finds no pad would turn the flag false.
    for (GameController& c : controllers) c = GameController{};
    const Status status = initInputDevices();
    // gone is a local variable, so the global pointer must not outlive it; it is put back right
    // after the call, ahead of the checks.
    core::mainWindow = saved;

    EXPECT_EQ(static_cast<uint32_t>(status), 0x80070578u);
    EXPECT_EQ(core::lastStatus, status);
    EXPECT_NE(lines.back().find(L"Initializing RID objects..."), std::wstring::npos);
    EXPECT_NE(lines.back().find(L"ERROR: 0x80070578"), std::wstring::npos) << platform::toUtf8(lines.back());
    EXPECT_EQ(keyboard.slots[kSlotForward].keyCode, 0);                    // configured keys stay unbound
    for (const GameController& c : controllers) EXPECT_TRUE(c.connected);  // no slot probed
}

class MouseTest : public InputTest {};

TEST_F(MouseTest, ButtonFlagsPressAndReleaseTheirButtons) {
    struct Row {
        uint16_t flags;
        BindingState left, middle, right;
    };
    // The flags are independent bits, so one record can move several buttons: 0x0015 is 0x0001,
    // 0x0004 and 0x0010 together and presses all three. 0x0400 carries none of the six button
    // bits.
    const Row rows[] = {
        {0x0001, Pressed, Up, Up},           {0x0002, Released, Up, Up},
        {0x0003, Pressed, Up, Up},  // down and up together: the press wins
        {0x0010, Up, Pressed, Up},           {0x0020, Up, Released, Up},
        {0x0004, Up, Up, Pressed},           {0x0008, Up, Up, Released},
        {0x0015, Pressed, Pressed, Pressed}, {0x0400, Up, Up, Up},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.flags);
        mouse = Mouse{};
        handleInputMessage(rawMouse(r.flags));
        EXPECT_EQ(mouse.buttons[kMouseLeft].state, r.left);
        EXPECT_EQ(mouse.buttons[kMouseMiddle].state, r.middle);
        EXPECT_EQ(mouse.buttons[kMouseRight].state, r.right);
    }
}

TEST_F(MouseTest, AClickInsideOneFrameCountsAsPressedForThatFrame) {
    handleInputMessage(rawMouse(platform::kMouseRightDown));
    handleInputMessage(rawMouse(platform::kMouseRightUp));
    // The release has already moved the state on; isPressed() remembers the press until
    // endFrameInput(), after which a later frame must not see it again.
    EXPECT_EQ(mouse.buttons[kMouseRight].state, Released);
    EXPECT_TRUE(isPressed(mouse.buttons[kMouseRight]));
    EXPECT_FALSE(isPressed(mouse.buttons[kMouseLeft]));
    endFrameInput();
    EXPECT_EQ(mouse.buttons[kMouseRight].state, Up);
    EXPECT_FALSE(isPressed(mouse.buttons[kMouseRight]));
}

TEST_F(MouseTest, WheelCountsOnlyWithItsFlag) {
    handleInputMessage(rawMouse(platform::kMouseWheel, -120));
    EXPECT_EQ(mouse.totalWheel, -120.0f);
    // The record presses the left button with 240 in the field that otherwise carries wheel
    // movement; the total has to stay at -120, not rise to 120.
    handleInputMessage(rawMouse(platform::kMouseLeftDown, 240));  // button data without the wheel flag
    EXPECT_EQ(mouse.totalWheel, -120.0f);
}

// Motion in one frame's pump shows in the deltas only after that frame's end step, and the
// next frame without motion brings them back to 0.
TEST_F(MouseTest, DeltasLagOneFrameBehindTheTotals) {
    handleInputMessage(rawMouse(0, 0, 5, -3));
    handleInputMessage(rawMouse(platform::kMouseWheel, 120));
    EXPECT_EQ(mouse.totalX, 5.0f);
    EXPECT_EQ(mouse.totalY, -3.0f);
    EXPECT_EQ(mouse.deltaX, 0.0f);
    // The end step takes the total minus the previous total: 5 - 0 gives 5 here, and 5 - 5 gives 0
    // at the second call. The totals themselves are not reset.
    endFrameInput();
    EXPECT_EQ(mouse.deltaX, 5.0f);
    EXPECT_EQ(mouse.deltaY, -3.0f);
    EXPECT_EQ(mouse.deltaWheel, 120.0f);
    endFrameInput();
    EXPECT_EQ(mouse.deltaX, 0.0f);
    EXPECT_EQ(mouse.deltaY, 0.0f);
    EXPECT_EQ(mouse.deltaWheel, 0.0f);
    EXPECT_EQ(mouse.totalX, 5.0f);
}

// After 2^24 counts a float total swallows a move of 1; the deltas must not.
TEST_F(MouseTest, SmallMovesAfterLargeTotalsStillGiveTheirDelta) {
    // Just above 2^24 neighbouring floats are 2 apart, and near 3e10 they are 2048 apart, so a
    // move of 1 would be lost; doubles hold these totals and the move exactly. Both signs are
    // covered on each axis.
    for (double total : {16777216.0, 1e9, -3e10}) {
        SCOPED_TRACE(total);
        // Total and previous are set to the same value; otherwise the delta would contain the jump
        // to the large total as well as the move.
        mouse.totalX = mouse.previousX = total;
        mouse.totalY = mouse.previousY = -total;
        mouse.totalWheel = mouse.previousWheel = total;
        handleInputMessage(rawMouse(platform::kMouseWheel, -120, 1, -1));
        endFrameInput();
        EXPECT_EQ(mouse.deltaX, 1.0f);
        EXPECT_EQ(mouse.deltaY, -1.0f);
        EXPECT_EQ(mouse.deltaWheel, -120.0f);
    }
}

class MessageTest : public InputTest {};

int editorCalls = 0;
void countEditorCall(const platform::Message&) { ++editorCalls; }

TEST_F(MessageTest, KeyDownMessagesGoToTheRegisteredConsoleHandlerOnly) {
    editorCalls = 0;
    platform::Message keyDown;
    keyDown.id = platform::kMsgKeyDown;
    keyDown.wParam = 0x1B;
    handleInputMessage(keyDown);  // nothing registered: goes nowhere
    consoleKeyDownHandler = countEditorCall;
    handleInputMessage(keyDown);
    // The count covers both sends: the one before registration must add nothing, the one after it
    // exactly one.
    EXPECT_EQ(editorCalls, 1);
    EXPECT_EQ(keyboard.slots[kSlotEscape].state, Up);  // bindings follow raw records only
}

uint32_t readCounts[4];
// Returning 0 reports a connected pad, and the blank reading has nothing pressed, so a read is
// counted without moving any binding.
uint32_t countingSource(uint32_t slot, platform::ControllerReading& out) {
    ++readCounts[slot];
    out = platform::ControllerReading{};
    return 0;
}

TEST_F(MessageTest, HidRecordPollsAllFourSlotsAndTouchesNoKeyOrButton) {
    std::fill(std::begin(readCounts), std::end(readCounts), 0u);
    platform::setControllerSource(countingSource);
    handleInputMessage(rawHid());  // starts each slot's gate
    // A poll reads only when more than 10 ms have passed since the gate started, so 11 ms lets the
    // second record through and each slot is read once, not twice.
    platform::advanceVirtualClock(11.0);
    handleInputMessage(rawHid());
    for (uint32_t slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(readCounts[slot], 1u) << slot;
        EXPECT_TRUE(controllers[slot].readClockStarted);
    }
    for (const InputBinding& b : keyboard.slots) EXPECT_EQ(b.state, Up);
    for (const InputBinding& b : mouse.buttons) EXPECT_EQ(b.state, Up);
    EXPECT_EQ(mouse.totalX, 0.0f);
}

// Each state set here lands at a known place, counted from 0: kSlotForward is entry 13 of the
// keyboard list, kSlotEscape entry 1, kMouseRight entry 2 of the mouse list and kButtonA entry 6
// of a controller's list.
TEST_F(InputTest, DumpCarriesStatesTotalsAndConnections) {
    keyboard.slots[kSlotForward].state = Pressed;
    keyboard.slots[kSlotEscape].state = Released;
    mouse.buttons[kMouseRight].state = Held;
    mouse.totalX = 5;
    mouse.totalY = -0.5f;
    mouse.deltaX = 5;
    // Only slot 1 is disconnected, which gives the single false in the connection list and the
    // Inactive entries that open the second controller's list.
    disconnectController(controllers[1]);
    controllers[0].bindings[kButtonA].state = Held;
    controllers[0].leftStickX.delta = 0.25f;

    const std::string json = dumpBindingsJson();
    const char* parts[] = {
        "{\"keyboard\":[\"Up\",\"Released\",\"Up\",\"Up\",\"Up\",\"Up\",\"Up\",\"Up\",\"Up\",\"Up\",\"Up\",\"Up\","
        "\"Up\",\"Pressed\",\"Up\",\"Up\",\"Up\",\"Up\",\"Up\",\"Up\"]",
        "\"mouse\":[\"Up\",\"Up\",\"Held\"]",
        "\"controllers\":[[\"Up\",\"Up\",\"Up\",\"Up\",\"Up\",\"Up\",\"Held\",\"Up\"",
        "],[\"Inactive\",\"Inactive\",",
        "\"controllersConnected\":[true,false,true,true]",
        "\"mouseTotals\":{\"x\":5,\"y\":-0.5,\"wheel\":0}",
        "\"mouseDeltas\":{\"x\":5,\"y\":0,\"wheel\":0}",
        "\"sticks\":[{\"lx\":0.25,\"ly\":0,\"rx\":0,\"ry\":0},",
    };
    // Each fragment is searched for on its own, so the order of the parts and whatever else the
    // dump holds are not checked.
    for (const char* part : parts) EXPECT_NE(json.find(part), std::string::npos) << part << "\nin " << json;
    EXPECT_EQ(json.back(), '}');
}

}  // namespace
