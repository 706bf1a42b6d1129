// Controllers: the read gate, connection changes, the stick dead zone, level-driven buttons
// and triggers, and the start-up probe, over a scripted reading source.
#include "input_fixture.h"

#include <cmath>

using namespace input;
using input_test::InputTest;

namespace {

struct FakePads {
    bool present[4] = {};
    platform::ControllerReading readings[4];
    uint32_t reads[4] = {};
};
FakePads pads;

uint32_t readFake(uint32_t slot, platform::ControllerReading& out) {
    ++pads.reads[slot];
    if (!pads.present[slot]) return platform::kErrorDeviceNotConnected;
    out = pads.readings[slot];
    return 0;
}

class ControllerTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        pads = FakePads{};
        pads.present[0] = true;
        platform::setControllerSource(readFake);
        pollController(pad());  // the first poll only starts the gate
    }
    static GameController& pad() { return controllers[0]; }
    static platform::ControllerReading& device() { return pads.readings[0]; }
    // A poll with the gate open.
    static void pollLater() {
        platform::advanceVirtualClock(11.0);
        pollController(pad());
    }
};

TEST_F(ControllerTest, FirstPollOnlyStartsTheGateAndLaterOnesReadStrictlyAfterTenMs) {
    EXPECT_EQ(pads.reads[0], 0u);
    platform::advanceVirtualClock(kControllerReadGateMs);
    pollController(pad());
    EXPECT_EQ(pads.reads[0], 0u);
    platform::advanceVirtualClock(1.0);
    pollController(pad());
    EXPECT_EQ(pads.reads[0], 1u);
}

TEST_F(ControllerTest, StickDeadZoneAndScaling) {
    struct Row {
        int16_t x, y;
        float dx, dy;
    };
    const float full = 32767.0f / 32768.0f;
    const Row rows[] = {
        {6554, 3277, 0.0f, 0.0f},      // (0.2, 0.1): inside the dead zone
        {8192, 0, 0.0f, 0.0f},         // exactly 0.25 is still inside
        {16384, 0, 0.1666667f, 0.0f},  // (0.5, 0)
        {0, -16384, 0.0f, -0.1666667f}, {32767, 0, (full - 0.25f) / 0.75f * full, 0.0f},
        {-32768, 0, -1.0f, 0.0f},       {32767, 32767, full, full},  // magnitude clamped to 1: factor 1
        {-32768, -32768, -1.0f, -1.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.x << ", " << r.y);
        device() = platform::ControllerReading{};
        device().thumbLX = r.x;
        device().thumbLY = r.y;
        device().thumbRX = r.y;  // the right stick crosswise, to catch mixed-up axes
        device().thumbRY = r.x;
        pollLater();
        EXPECT_NEAR(pad().leftStickX.delta, r.dx, 1e-5);
        EXPECT_NEAR(pad().leftStickY.delta, r.dy, 1e-5);
        EXPECT_NEAR(pad().rightStickX.delta, r.dy, 1e-5);
        EXPECT_NEAR(pad().rightStickY.delta, r.dx, 1e-5);
    }
}

TEST_F(ControllerTest, TriggersPressOnAnyNonZeroValue) {
    struct Row {
        uint8_t left, right;
        BindingState leftState, rightState;
    };
    // Runs in order: each row starts from the previous one's states after an end of frame.
    const Row rows[] = {
        {1, 0, Pressed, Up},
        {255, 200, Held, Pressed},
        {0, 200, Released, Held},
        {0, 0, Up, Released},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << int(r.left) << ", " << int(r.right));
        device().leftTrigger = r.left;
        device().rightTrigger = r.right;
        pollLater();
        EXPECT_EQ(pad().bindings[kLeftTrigger].state, r.leftState);
        EXPECT_EQ(pad().bindings[kRightTrigger].state, r.rightState);
        EXPECT_EQ(pad().leftTrigger, r.left);
        EXPECT_EQ(pad().rightTrigger, r.right);
        endFrameInput();
    }
}

TEST_F(ControllerTest, ButtonsFollowTheirMasksByLevel) {
    device().buttons = platform::kPadA | platform::kPadLeft | platform::kPadBack;
    pollLater();
    for (size_t i = 0; i < kPadBindings; ++i) {
        const bool down = i == kButtonA || i == kDpadLeft || i == kButtonBack;
        EXPECT_EQ(pad().bindings[i].state, down ? Pressed : Up) << pad().bindings[i].name;
    }
    endFrameInput();
    pollLater();  // still down
    EXPECT_EQ(pad().bindings[kButtonA].state, Held);
    device().buttons = platform::kPadLeft;
    pollLater();
    EXPECT_EQ(pad().bindings[kButtonA].state, Released);
    pollLater();  // found up again in the same frame: still Released, never back to Up early
    EXPECT_EQ(pad().bindings[kButtonA].state, Released);
    endFrameInput();
    EXPECT_EQ(pad().bindings[kButtonA].state, Up);
    EXPECT_EQ(pad().bindings[kDpadLeft].state, Held);
}

// The source reports buttons that went down since its last read; a tap between two reads is
// then pressed for its frame although the reading finds the button up.
TEST_F(ControllerTest, AButtonTappedBetweenTwoReadsIsPressedForOneFrame) {
    device().buttonsPressed = platform::kPadA;
    pollLater();
    device().buttonsPressed = 0;
    EXPECT_EQ(pad().bindings[kButtonA].state, Released);
    EXPECT_TRUE(isPressed(pad().bindings[kButtonA]));
    EXPECT_FALSE(isPressed(pad().bindings[kButtonB]));
    pollController(pad());  // inside the gate: the kept reading must not press again
    EXPECT_EQ(pad().bindings[kButtonA].state, Released);
    endFrameInput();
    EXPECT_EQ(pad().bindings[kButtonA].state, Up);
    EXPECT_FALSE(isPressed(pad().bindings[kButtonA]));

    // Held, let go and pressed again between two reads: pressed anew.
    device().buttons = platform::kPadA;
    pollLater();
    endFrameInput();
    EXPECT_EQ(pad().bindings[kButtonA].state, Held);
    device().buttonsPressed = platform::kPadA;
    pollLater();
    EXPECT_EQ(pad().bindings[kButtonA].state, Pressed);
    EXPECT_TRUE(isPressed(pad().bindings[kButtonA]));
}

// The replay's fake pads: a press and release injected before one read still show the press once.
TEST_F(InputTest, FakePadReportsATapToTheNextReadOnly) {
    platform::useFakeControllers();
    platform::injectPadConnection(1, true);
    platform::injectPadButton(1, platform::kPadX, true);
    platform::injectPadButton(1, platform::kPadX, false);
    platform::ControllerReading r;
    ASSERT_EQ(platform::readController(1, r), 0u);
    EXPECT_EQ(r.buttons, 0);
    EXPECT_EQ(r.buttonsPressed, platform::kPadX);
    ASSERT_EQ(platform::readController(1, r), 0u);
    EXPECT_EQ(r.buttonsPressed, 0);
}

TEST_F(ControllerTest, PollsInsideTheGateReprocessTheKeptReading) {
    device().buttons = platform::kPadA;
    device().thumbLX = 16384;
    pollLater();
    endFrameInput();
    device() = platform::ControllerReading{};  // let go, but the gate is closed
    platform::advanceVirtualClock(5.0);
    pollController(pad());
    EXPECT_EQ(pad().bindings[kButtonA].state, Held);
    EXPECT_NEAR(pad().leftStickX.delta, 0.1666667f, 1e-5);
    EXPECT_NEAR(pad().leftStickX.total, 2 * 0.1666667f, 1e-5);
    platform::advanceVirtualClock(6.0);
    pollController(pad());
    EXPECT_EQ(pad().bindings[kButtonA].state, Released);
    EXPECT_EQ(pad().leftStickX.delta, 0.0f);
}

TEST_F(ControllerTest, UnpluggingDeactivatesAndReconnectingStartsOver) {
    device().buttons = platform::kPadA;
    pollLater();
    endFrameInput();
    ASSERT_EQ(pad().bindings[kButtonA].state, Held);

    pads.present[0] = false;
    pollLater();
    EXPECT_FALSE(pad().connected);
    for (const InputBinding& b : pad().bindings) EXPECT_EQ(b.state, Inactive) << b.name;
    // Inactive bindings ignore events, and the end of frame leaves the slot alone.
    pressBinding(pad().bindings[kButtonB]);
    pad().bindings[kButtonX].state = Pressed;
    endFrameInput();
    EXPECT_EQ(pad().bindings[kButtonB].state, Inactive);
    EXPECT_EQ(pad().bindings[kButtonX].state, Pressed);

    pads.present[0] = true;
    device().buttons = 0;
    pollLater();
    EXPECT_TRUE(pad().connected);
    for (const InputBinding& b : pad().bindings) EXPECT_EQ(b.state, Up) << b.name;
}

// A pad pulled out mid-turn must not keep turning the camera: the last deltas would otherwise
// stay, since a disconnected slot is no longer processed.
TEST_F(ControllerTest, UnpluggingWithSticksAndTriggersDeflectedLeavesThemAtZero) {
    device().thumbLX = -32768;
    device().thumbRX = 16384;
    device().thumbRY = 32767;
    device().leftTrigger = 200;
    device().rightTrigger = 255;
    pollLater();
    ASSERT_NE(pad().rightStickX.delta, 0.0f);
    pads.present[0] = false;
    pollLater();
    for (int frame = 0; frame < 3; ++frame) {
        for (const StickAxis* a : {&pad().leftStickX, &pad().leftStickY, &pad().rightStickX, &pad().rightStickY})
            EXPECT_EQ(a->delta, 0.0f);
        EXPECT_EQ(pad().leftTrigger, 0);
        EXPECT_EQ(pad().rightTrigger, 0);
        const platform::ControllerReading& r = pad().reading;
        EXPECT_EQ(r.thumbLX | r.thumbLY | r.thumbRX | r.thumbRY | r.leftTrigger | r.rightTrigger, 0);
        endFrameInput();
        pollLater();
    }
}

// After a long session the totals are large; a small value must still come through whole.
TEST_F(ControllerTest, StickDeltaSurvivesALargeTotal) {
    for (double total : {0.0, 1e7, -3e9}) {
        SCOPED_TRACE(total);
        pad().leftStickX.total = pad().leftStickX.previous = total;
        device().thumbLX = 16384;
        pollLater();
        EXPECT_NEAR(pad().leftStickX.delta, 0.1666667f, 1e-5);
    }
}

TEST_F(ControllerTest, EachSlotHasItsOwnGate) {
    pads.present[1] = true;
    pads.readings[1].buttons = platform::kPadB;
    pollController(controllers[1]);  // slot 1's first poll, 0 ms after slot 0's
    platform::advanceVirtualClock(11.0);
    for (GameController& c : controllers) pollController(c);
    EXPECT_EQ(pads.reads[0], 1u);
    EXPECT_EQ(pads.reads[1], 1u);
    EXPECT_EQ(controllers[1].bindings[kButtonB].state, Pressed);
}

TEST_F(ControllerTest, StartUpProbeDecidesConnectionsWithoutTakingAReading) {
    pads.present[2] = true;
    pads.readings[0].buttons = platform::kPadA;
    for (GameController& c : controllers) c = GameController{};
    probeControllers();
    const bool expected[4] = {true, false, true, false};
    for (uint32_t slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE(slot);
        const GameController& c = controllers[slot];
        EXPECT_EQ(c.index, slot);
        EXPECT_EQ(c.connected, expected[slot]);
        EXPECT_EQ(c.bindings[kButtonA].state, expected[slot] ? Up : Inactive);
        EXPECT_EQ(c.reading.buttons, 0);
    }
}

TEST(ControllerRecord, NamesAndMasksOfTheSixteenBindings) {
    const GameController c;
    const struct {
        const char* name;
        uint16_t mask;
    } expected[kPadBindings] = {
        {"Left Trigger/L2", 0},    {"Right Trigger/R2", 0},    {"Left Bumper/L1", 0x0100}, {"Right Bumper/R1", 0x0200},
        {"Left Stick/L3", 0x0040}, {"Right Stick/R3", 0x0080}, {"A/Cross", 0x1000},        {"B/Circle", 0x2000},
        {"X/Square", 0x4000},      {"Y/Triangle", 0x8000},     {"D-Pad Up", 0x0001},       {"D-Pad Down", 0x0002},
        {"D-Pad Left", 0x0004},    {"D-Pad Right", 0x0008},    {"Start", 0x0010},          {"Back/Select", 0x0020},
    };
    for (size_t i = 0; i < kPadBindings; ++i) {
        EXPECT_EQ(c.bindings[i].name, expected[i].name);
        EXPECT_EQ(c.bindings[i].keyCode, expected[i].mask) << expected[i].name;
        EXPECT_EQ(c.bindings[i].state, Up);
    }
    EXPECT_TRUE(c.connected);
}

}  // namespace
