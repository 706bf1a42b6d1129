// The platform side of input: SDL events into messages and raw records, the fake pads and the
// follow-up controller record, registration errors and SDL game controllers.
#include "input_fixture.h"

#include "platform/linux/window_internal.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstring>

using input_test::InputTest;

namespace {

// What a test compares of a message: id, parameters and the raw record's fields.
struct Seen {
    uint32_t id;
    uint64_t wParam;
    int64_t lParam;
    // Meaningful only for raw-input messages; seen() sets it to Mouse for the others.
    platform::RawInputType type;
    uint16_t vk;
    uint32_t keyMessage;
    uint16_t buttonFlags;
    int16_t buttonData;
    int32_t dx, dy;
    // Compares every member, so an expected record also pins the fields that must stay zero.
    bool operator==(const Seen&) const = default;
};

// GoogleTest prints mismatched records through this operator. Hex stays in force until std::dec,
// so the wheel data and movement come out in decimal.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << "{id 0x" << std::hex << s.id << " w 0x" << s.wParam << " l 0x" << s.lParam << " type " << int(s.type)
               << " vk 0x" << s.vk << " msg 0x" << s.keyMessage << " flags 0x" << s.buttonFlags << std::dec << " data "
               << s.buttonData << " d " << s.dx << "," << s.dy << "}";
}

// Flattens messages into comparable records while keeping their order.
std::vector<Seen> seen(const std::vector<platform::Message>& messages) {
    std::vector<Seen> out;
    for (const platform::Message& m : messages) {
        Seen s{m.id, m.wParam, m.lParam, m.raw.type, 0, 0, 0, 0, 0, 0};
        // Both the keyboard and the mouse part are copied whatever the record's type, so stray
        // mouse data in a keyboard record fails the comparison. Other messages keep zeros here,
        // because their raw part is not under test.
        if (m.id == platform::kMsgInput) {
            s.vk = m.raw.keyboard.virtualKey;
            s.keyMessage = m.raw.keyboard.message;
            s.buttonFlags = m.raw.mouse.buttonFlags;
            s.buttonData = m.raw.mouse.buttonData;
            s.dx = m.raw.mouse.lastX;
            s.dy = m.raw.mouse.lastY;
        } else {
            // One fixed type for messages that aren't raw input; keyMessage and charMessage expect
            // the same value.
            s.type = platform::RawInputType::Mouse;
        }
        out.push_back(s);
    }
    return out;
}

constexpr uint32_t kInput = platform::kMsgInput, kKeyDown = platform::kMsgKeyDown, kKeyUp = platform::kMsgKeyUp,
                   kChar = platform::kMsgChar;
constexpr auto kKeyboard = platform::RawInputType::Keyboard, kMouse = platform::RawInputType::Mouse,
               kHid = platform::RawInputType::Hid;
// Bits of a key message's lParam, as in Win32: bit 30 says the key was already down and bit 31
// marks a release. The 64-bit type keeps bit 31 from acting as a sign bit.
constexpr int64_t kRepeatBit = int64_t{1} << 30, kReleaseBits = int64_t{3} << 30;

// A raw record has no repeat mark, so a held key gives the same record as its first press.
Seen rawKeySeen(uint16_t vk, bool down) { return {kInput, 0, 0, kKeyboard, vk, down ? kKeyDown : kKeyUp, 0, 0, 0, 0}; }
// The low bit is a repeat count of 1. A first press therefore has lParam 1, a repeat 0x40000001
// and a release 0xC0000001.
Seen keyMessage(uint16_t vk, bool down, bool repeat = false) {
    return {down ? kKeyDown : kKeyUp,
            vk,
            1 | (repeat ? kRepeatBit : 0) | (down ? 0 : kReleaseBits),
            kMouse,
            0,
            0,
            0,
            0,
            0,
            0};
}
Seen charMessage(uint32_t c) { return {kChar, c, 1, kMouse, 0, 0, 0, 0, 0, 0}; }
Seen rawMouseSeen(uint16_t flags, int16_t data, int32_t dx, int32_t dy) {
    return {kInput, 0, 0, kMouse, 0, 0, flags, data, dx, dy};
}
Seen hidSeen() { return {kInput, 0, 0, kHid, 0, 0, 0, 0, 0, 0}; }

// Feeds SDL's own event queue, so that drain() exercises the translation from SDL events to
// messages rather than the inject functions.
class SdlEventTest : public InputTest {
protected:
    // Runs once before the first test of this suite, because SDL's event subsystem has to be up
    // before events are pushed.
    static void SetUpTestSuite() { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError(); }

    static void pushKey(SDL_Scancode scancode, bool down, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.scancode = scancode;
        SDL_PushEvent(&e);
    }
    static void pushText(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        // Copies at most one byte less than the buffer holds. The event starts zeroed, so the text
        // stays terminated even when it is cut.
        std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
        SDL_PushEvent(&e);
    }
    // What value means depends on the type: horizontal movement, with its negative used
    // vertically, wheel notches, or an SDL button number.
    static void pushMouse(Uint32 type, int value) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.xrel = value;
            e.motion.yrel = -value;
        } else if (type == SDL_MOUSEWHEEL) {
            e.wheel.y = value;
        } else {
            e.button.button = static_cast<Uint8>(value);
        }
        SDL_PushEvent(&e);
    }
};

// A key event yields its raw record first and its key message second. Characters come only from
// SDL text events, which is why the test pushes text separately after a key.
TEST_F(SdlEventTest, KeysBecomeRawRecordsKeyMessagesAndCharacters) {
    pushKey(SDL_SCANCODE_W, true);
    pushText("w");
    pushKey(SDL_SCANCODE_W, true, true);
    pushText("w");
    pushKey(SDL_SCANCODE_W, false);
    pushKey(SDL_SCANCODE_LSHIFT, true);
    pushKey(SDL_SCANCODE_RALT, true);
    pushText("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");  // é € and an emoji: one message per code point
    // The last text decodes as C3 A9 to 0xE9, E2 82 AC to 0x20AC and F0 9F 98 80 to 0x1F600. The
    // last value exceeds 16 bits and still arrives as one message, not as a surrogate pair.
    const std::vector<Seen> expected = {
        rawKeySeen(0x57, true),  keyMessage(0x57, true),       charMessage('w'),
        rawKeySeen(0x57, true),  keyMessage(0x57, true, true), charMessage('w'),
        rawKeySeen(0x57, false), keyMessage(0x57, false),      rawKeySeen(0xA0, true),
        keyMessage(0xA0, true),  rawKeySeen(0xA5, true),       keyMessage(0xA5, true),
        charMessage(0xE9),       charMessage(0x20AC),          charMessage(0x1F600),
    };
    EXPECT_EQ(seen(drain()), expected);
}

TEST_F(SdlEventTest, MouseFlagsAndWheelData) {
    pushMouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    pushMouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    pushMouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1);  // not tracked
    pushMouse(SDL_MOUSEWHEEL, 2);
    pushMouse(SDL_MOUSEWHEEL, -1000);  // cut to what 16 bits hold, never wrapped
    // Five events give four records, since the X1 button is dropped. A notch is worth 120, so 2
    // notches give 240. The cut lands on whole notches: 273 * 120 = 32760 fits in 16 signed bits,
    // while 274 * 120 = 32880 does not.
    const std::vector<Seen> expected = {
        rawMouseSeen(0x0001, 0, 0, 0),
        rawMouseSeen(0x0002, 0, 0, 0),
        rawMouseSeen(0x0400, 240, 0, 0),
        rawMouseSeen(0x0400, -273 * 120, 0, 0),
    };
    EXPECT_EQ(seen(drain()), expected);
}

// A controller event is one HID record now and one more once the read gate has passed, so the
// last state of a burst is read even when no further event comes.
TEST_F(InputTest, ControllerEventsGetOneFollowUpRecordAfterTheReadGate) {
    platform::injectPadConnection(0, true);
    platform::injectPadButton(0, platform::kPadA, true);
    EXPECT_EQ(seen(drain()), (std::vector<Seen>{hidSeen(), hidSeen()}));
    // The records above were drained at 1000. At 1010 the follow-up is still held back, and at
    // 1011 it arrives: one record for the burst of two events.
    platform::advanceVirtualClock(10.0);
    EXPECT_TRUE(drain().empty());
    platform::advanceVirtualClock(1.0);
    EXPECT_EQ(seen(drain()), std::vector<Seen>{hidSeen()});
    // The follow-up must not schedule another one, or an idle pad would keep producing records
    // forever.
    platform::advanceVirtualClock(100.0);
    EXPECT_TRUE(drain().empty());
}

// Through the whole path: a pad pressed in one pump is read by the follow-up record.
TEST_F(InputTest, PadButtonReachesItsBindingThroughThePump) {
    platform::injectPadConnection(1, true);
    platform::injectPadButton(1, platform::kPadB, true);
    pump();  // first polls start the gates
    // The pad is already down, but the polls made in this pump only start the gates, so the
    // binding has not seen the press yet.
    EXPECT_EQ(input::controllers[1].bindings[input::kButtonB].state, input::Up);
    // Long enough for the follow-up record to fall due. No new pad event is injected, so that
    // record alone makes the handler read the press.
    platform::advanceVirtualClock(16.0);
    pump();
    EXPECT_EQ(input::controllers[1].bindings[input::kButtonB].state, input::Pressed);
    // Slot 0 had no event of its own; a record makes the handler poll it as well, and the failed
    // read marks it disconnected.
    EXPECT_FALSE(input::controllers[0].connected);
    platform::injectPadConnection(1, false);
    platform::advanceVirtualClock(16.0);
    pump();
    // Unplugging turns the binding Inactive, not Released, even though the button was down at the
    // time.
    EXPECT_EQ(input::controllers[1].bindings[input::kButtonB].state, input::Inactive);
}

TEST_F(InputTest, FakePadsReadLikeDevices) {
    platform::ControllerReading r;
    EXPECT_EQ(platform::readController(0, r), platform::kErrorDeviceNotConnected);
    platform::injectPadConnection(2, true);
    // The button argument is a mask, so one call can press several buttons and still counts as one
    // change. Releasing A afterwards leaves Back down.
    platform::injectPadButton(2, platform::kPadA | platform::kPadBack, true);
    platform::injectPadButton(2, platform::kPadA, false);
    // For triggers and sticks alike, true selects the right side and false the left.
    platform::injectPadTrigger(2, true, 200);
    platform::injectPadStick(2, false, -32768, 32767);
    platform::injectPadStick(2, true, 7, -8);
    platform::injectPadButton(4, platform::kPadA, true);  // no such slot: nothing happens
    platform::injectPadButton(-1, platform::kPadA, true);
    // The six are the connection, two button calls, one trigger and two sticks. The calls for
    // slots 4 and -1 add none.
    EXPECT_EQ(drain().size(), 6u);  // one record per change
    ASSERT_EQ(platform::readController(2, r), 0u);
    EXPECT_EQ(r.buttons, platform::kPadBack);
    EXPECT_EQ(r.rightTrigger, 200);
    EXPECT_EQ(r.leftTrigger, 0);
    EXPECT_EQ(r.thumbLX, -32768);
    EXPECT_EQ(r.thumbLY, 32767);
    EXPECT_EQ(r.thumbRX, 7);
    EXPECT_EQ(r.thumbRY, -8);
    const uint32_t packet = r.packetNumber;
    platform::injectPadConnection(2, false);
    EXPECT_EQ(platform::readController(2, r), platform::kErrorDeviceNotConnected);
    platform::injectPadConnection(2, true);  // plugged back in: at rest, with a new packet
    ASSERT_EQ(platform::readController(2, r), 0u);
    EXPECT_EQ(r.buttons, 0);
    EXPECT_EQ(r.thumbLX, 0);
    // The packet number goes on counting across a reconnect, so a reader that compares packets
    // notices that the state was reset.
    EXPECT_GT(r.packetNumber, packet);
}

// The cursor clip rectangle relative to the window, for rectangles at the limits of int.
TEST(CursorClip, RectanglesNearTheLimitsOfIntDoNotOverflow) {
    // Position is the rectangle's corner minus the window's, and size is right minus left and
    // bottom minus top, each held within int. In the third row INT_MIN - 100 stays at INT_MIN and
    // the width 10 - INT_MIN stops at INT_MAX. In the fourth the position saturates, yet the width
    // is still 5, so size must come from the original edges and not from the clamped position.
    const struct {
        platform::Rect rect;
        int windowX, windowY;
        platform::RelativeArea expected;
    } cases[] = {
        {{100, 50, 740, 530}, 100, 50, {0, 0, 640, 480}},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 0, 0, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}},
        {{INT_MIN, 0, 10, 10}, 100, 0, {INT_MIN, 0, INT_MAX, 10}},
        {{INT_MAX - 5, INT_MAX - 5, INT_MAX, INT_MAX}, -100, -100, {INT_MAX, INT_MAX, 5, 5}},
        {{10, 10, 0, 0}, 0, 0, {10, 10, 0, 0}},  // inverted: empty
    };
    for (const auto& c : cases) {
        const platform::RelativeArea a = platform::windowRelativeArea(c.rect, c.windowX, c.windowY);
        EXPECT_EQ(a.x, c.expected.x);
        EXPECT_EQ(a.y, c.expected.y);
        EXPECT_EQ(a.width, c.expected.width);
        EXPECT_EQ(a.height, c.expected.height);
    }
}

TEST(RawInputRegistration, RefusesBadArgumentsAndDeadWindows) {
    EXPECT_FALSE(platform::registerRawInputDevices(nullptr, 4));
    EXPECT_EQ(platform::lastSystemError(), platform::kErrorInvalidParameter);
    platform::RawInputDevice devices[2] = {{1, 2, 0x30, nullptr}, {1, 6, 0, nullptr}};
    EXPECT_FALSE(platform::registerRawInputDevices(devices, 0));
    EXPECT_EQ(platform::lastSystemError(), platform::kErrorInvalidParameter);
    platform::Window gone;
    gone.destroyed = true;
    // Only the second entry is bad, so every entry has to be checked, and a single dead window
    // refuses the whole call.
    devices[1].target = &gone;
    EXPECT_FALSE(platform::registerRawInputDevices(devices, 2));
    EXPECT_EQ(platform::lastSystemError(), platform::kErrorInvalidWindowHandle);
    // The same array passes once the target is null: a device needs no target window, it just must
    // not name a destroyed one.
    devices[1].target = nullptr;
    EXPECT_TRUE(platform::registerRawInputDevices(devices, 2));
}

// An SDL virtual game controller stands in for a real pad: slot assignment on hot-plug, the
// XInput layout of its reading, and the failed read after it is unplugged. Whatever a test
// stops at, TearDown unplugs the pad, so the next test finds its slots free.
class SdlGameControllerTest : public SdlEventTest {
protected:
    void SetUp() override {
        SdlEventTest::SetUp();
        // SDL drops a pad's input while the process has windows and none has the focus: the GPU
        // tests' window, when one of them ran first in this process.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        platform::setControllerSource(nullptr);
        platform::openGameControllers();
        ASSERT_TRUE(SDL_WasInit(SDL_INIT_GAMECONTROLLER));
        const std::vector<uint32_t> before = connectedSlots();
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Test Pad";
        device = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(device, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(device);
        ASSERT_NE(joystick, nullptr) << SDL_GetError();
        plugged = drain();
        for (uint32_t s : connectedSlots())
            if (std::find(before.begin(), before.end(), s) == before.end()) slot = s;
        ASSERT_LT(slot, platform::kControllerSlots) << "no slot reads the virtual pad";
    }
    void TearDown() override {
        unplug();
        SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
        SdlEventTest::TearDown();
    }

    // Closes and detaches the pad when it is still plugged in; returns the messages that queued.
    std::vector<platform::Message> unplug() {
        if (joystick) SDL_JoystickClose(joystick);
        if (device >= 0) SDL_JoystickDetachVirtual(device);
        joystick = nullptr;
        device = -1;
        return drain();
    }
    // The pad's new state, pumped through SDL (which updates the device state).
    void setButton(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0);
        drain();
    }
    platform::ControllerReading read() const {
        platform::ControllerReading r;
        EXPECT_EQ(platform::readController(slot, r), 0u);
        return r;
    }
    static std::vector<uint32_t> connectedSlots() {
        std::vector<uint32_t> out;
        for (uint32_t s = 0; s < platform::kControllerSlots; ++s) {
            platform::ControllerReading r;
            if (platform::readController(s, r) == 0) out.push_back(s);
        }
        return out;
    }

    int device = -1;
    SDL_Joystick* joystick = nullptr;
    std::vector<platform::Message> plugged;  // what the hot-plug queued
    uint32_t slot = platform::kControllerSlots;
};

TEST_F(SdlGameControllerTest, PluggingInQueuesADeviceRecord) {
    ASSERT_FALSE(plugged.empty());
    EXPECT_EQ(plugged.front().raw.type, kHid);
}

TEST_F(SdlGameControllerTest, ReadingsFollowTheXInputLayout) {
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 1);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 16384);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed up
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_RIGHTY, 100);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    // A virtual trigger spans the whole axis: -32768 is at rest.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    drain();
    const platform::ControllerReading r = read();
    EXPECT_EQ(r.buttons, platform::kPadA | platform::kPadRight | platform::kPadLeftShoulder);
    EXPECT_EQ(r.thumbLX, 16384);
    EXPECT_EQ(r.thumbLY, 32767);
    EXPECT_EQ(r.thumbRY, -100);
    EXPECT_EQ(r.leftTrigger, 255);
    EXPECT_EQ(r.rightTrigger, 0);
}

TEST_F(SdlGameControllerTest, AnUnchangedPadReadsTheSamePacketWithNoPress) {
    setButton(SDL_CONTROLLER_BUTTON_A, true);
    const platform::ControllerReading first = read();
    const platform::ControllerReading again = read();
    EXPECT_EQ(again.packetNumber, first.packetNumber);
    EXPECT_EQ(again.buttonsPressed, 0);
}

// B tapped between two reads: up when read, but reported as pressed, once.
TEST_F(SdlGameControllerTest, AButtonTappedBetweenReadsIsPressedOnce) {
    const platform::ControllerReading before = read();
    setButton(SDL_CONTROLLER_BUTTON_B, true);
    setButton(SDL_CONTROLLER_BUTTON_B, false);
    const platform::ControllerReading tapped = read();
    EXPECT_EQ(tapped.buttons & platform::kPadB, 0);
    EXPECT_EQ(tapped.buttonsPressed, platform::kPadB);
    EXPECT_NE(tapped.packetNumber, before.packetNumber);
    EXPECT_EQ(read().buttonsPressed, 0);
}

// X read down before its event is translated: the event later adds no second press.
TEST_F(SdlGameControllerTest, AButtonReadBeforeItsEventIsPressedOnce) {
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_X, 1);
    SDL_JoystickUpdate();
    EXPECT_NE(read().buttons & platform::kPadX, 0);
    drain();
    const platform::ControllerReading afterEvent = read();
    EXPECT_NE(afterEvent.buttons & platform::kPadX, 0);
    EXPECT_EQ(afterEvent.buttonsPressed, 0);
}

TEST_F(SdlGameControllerTest, UnpluggingQueuesADeviceRecordAndFailsTheRead) {
    const std::vector<platform::Message> removed = unplug();
    ASSERT_FALSE(removed.empty());
    EXPECT_EQ(removed.front().raw.type, kHid);
    platform::ControllerReading r;
    EXPECT_EQ(platform::readController(slot, r), platform::kErrorDeviceNotConnected);
}

}  // namespace
