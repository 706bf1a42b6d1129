// Input: raw keyboard and mouse records, key names, game controllers, bindings and their
// per-frame advance. Other subsystems only read binding states, mouse deltas and stick deltas.
//
// A frame: the message pump moves bindings to Pressed or Released (keys, mouse buttons) and
// polls the controllers; the update reads them; after Present the end-of-frame step turns
// Pressed into Held and Released into Up and computes the mouse deltas. A binding is thus
// Pressed for exactly the frame whose pump saw the press. A tap shorter than a frame goes
// Up -> Pressed -> Released inside one pump; its press latch keeps it "pressed this frame" for
// the readers all the same, and the end-of-frame step clears the latch.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <string>

namespace input {

// ---------------------------------------------------------------------------------------------
// [SECTION] Bindings
// ---------------------------------------------------------------------------------------------

enum BindingState : uint8_t { Inactive = 0, Up = 1, Pressed = 2, Held = 3, Released = 4 };

// One bindable key or button. Keyboard bindings use keyCode (a virtual-key code), mouse bindings
// their two raw flags, controller bindings keyCode as the button mask (0 for the triggers).
struct InputBinding {
    BindingState state = Up;
    std::string name;
    uint16_t keyCode = 0;
    uint16_t upFlag = 0;
    uint16_t downFlag = 0;
    bool pressedThisFrame = false;  // the press latch: went to Pressed since the last end of frame
};

// Down: went down this frame, is held, or went up this frame.
inline bool isDown(const InputBinding& b) { return b.state > Up; }
// Pressed this frame: Pressed, or pressed and already released again within the frame.
inline bool isPressed(const InputBinding& b) { return b.state == Pressed || b.pressedThisFrame; }

// The event transitions. Press: Inactive and Held stay (auto-repeat does not re-trigger),
// anything else becomes Pressed and sets the latch. Release: Inactive stays, anything else
// becomes Released (the latch stays).
void pressBinding(InputBinding& binding);
void releaseBinding(InputBinding& binding);
// The end-of-frame transition: Pressed -> Held, Released -> Up, the rest unchanged; clears the
// latch.
void advanceBinding(InputBinding& binding);

// "Inactive", "Up", "Pressed", "Held", "Released"; "?" for a value outside the enum.
const char* stateName(BindingState state);

// ---------------------------------------------------------------------------------------------
// [SECTION] Keyboard and mouse
// ---------------------------------------------------------------------------------------------

// Keyboard slots.
enum KeyboardSlot : uint8_t {
    kSlotEnter = 0,
    kSlotEscape = 1,
    kSlotShift = 2,
    kSlotCtrl = 3,
    kSlotAlt = 4,
    kSlotSpace = 5,
    kSlotDevConsole = 10,
    kSlotSnapshot = 11,
    kSlotPause = 12,
    kSlotForward = 13,
    kSlotBackward = 14,
    kSlotLeft = 15,
    kSlotRight = 16,
    kSlotSprint = 17,
    kSlotJump = 18,
    kSlotAction = 19,
};
constexpr size_t kKeyboardSlots = 20;

// The 20 keyboard bindings in slot order. Construction binds the fixed slots 0 to 5 (Enter,
// Esc, left Shift, left Ctrl, left Alt, Space); slots 6 to 9 stay unbound; the configured slots
// 10 to 19 are bound by initInputDevices.
struct Keyboard {
    InputBinding slots[kKeyboardSlots];
    Keyboard();
};

// Mouse buttons in list order.
enum MouseButton : uint8_t { kMouseLeft = 0, kMouseMiddle = 1, kMouseRight = 2 };
constexpr size_t kMouseButtons = 3;

struct Mouse {
    InputBinding buttons[kMouseButtons] = {
        {Up, "Left Mouse Button", 0, platform::kMouseLeftUp, platform::kMouseLeftDown},
        {Up, "Middle Mouse Button", 0, platform::kMouseMiddleUp, platform::kMouseMiddleDown},
        {Up, "Right Mouse Button", 0, platform::kMouseRightUp, platform::kMouseRightDown},
    };
    // Running sums of relative motion and wheel units since start; never reset. Doubles: in a
    // float a long session's total swallows a small move, and its delta comes out 0.
    double totalX = 0, totalY = 0, totalWheel = 0;
    // The totals at the end of the previous frame.
    double previousX = 0, previousY = 0, previousWheel = 0;
    // Motion of the last completed frame (set by endFrameMouse).
    float deltaX = 0, deltaY = 0, deltaWheel = 0;
};

extern Keyboard keyboard;
extern Mouse mouse;

// Every binding whose keyCode equals the record's key reacts: key down presses, key up
// releases, any other message (system keys) is ignored.
void onRawKeyboard(const platform::RawKeyboard& record);
// Adds the motion (always relative) and the wheel data (flag 0x0400, signed 16-bit) to the
// totals, then per button: its down flag presses, else its up flag releases.
void onRawMouse(const platform::RawMouse& record);

// ---------------------------------------------------------------------------------------------
// [SECTION] Game controllers
// ---------------------------------------------------------------------------------------------

struct StickAxis {
    double total = 0;     // running sum of the processed values
    double previous = 0;  // the total before the latest poll
    float delta = 0;      // the processed value of the latest poll itself: what other parts read
};

// Controller binding positions.
enum PadBinding : uint8_t {
    kLeftTrigger = 0,
    kRightTrigger = 1,
    kLeftBumper = 2,
    kRightBumper = 3,
    kLeftStickButton = 4,
    kRightStickButton = 5,
    kButtonA = 6,
    kButtonB = 7,
    kButtonX = 8,
    kButtonY = 9,
    kDpadUp = 10,
    kDpadDown = 11,
    kDpadLeft = 12,
    kDpadRight = 13,
    kButtonStart = 14,
    kButtonBack = 15,
};
constexpr size_t kPadBindings = 16;
constexpr uint32_t kControllerCount = platform::kControllerSlots;
// Reads closer together than this (strictly) reuse the last reading.
constexpr double kControllerReadGateMs = 10.0;

struct GameController {
    platform::ControllerReading reading;  // the last reading taken; zero until the first one
    InputBinding bindings[kPadBindings] = {
        {Up, "Left Trigger/L2", 0},      {Up, "Right Trigger/R2", 0},   {Up, "Left Bumper/L1", 0x0100},
        {Up, "Right Bumper/R1", 0x0200}, {Up, "Left Stick/L3", 0x0040}, {Up, "Right Stick/R3", 0x0080},
        {Up, "A/Cross", 0x1000},         {Up, "B/Circle", 0x2000},      {Up, "X/Square", 0x4000},
        {Up, "Y/Triangle", 0x8000},      {Up, "D-Pad Up", 0x0001},      {Up, "D-Pad Down", 0x0002},
        {Up, "D-Pad Left", 0x0004},      {Up, "D-Pad Right", 0x0008},   {Up, "Start", 0x0010},
        {Up, "Back/Select", 0x0020},
    };
    uint8_t index = 0;
    bool connected = true;
    StickAxis rightStickX, leftStickX, rightStickY, leftStickY;
    uint8_t rightTrigger = 0, leftTrigger = 0;
    // This slot's read gate: the clock at the last read; unset until the first poll.
    bool readClockStarted = false;
    double lastReadMs = 0.0;
};

extern GameController controllers[kControllerCount];

// Assigns a name and a button mask to one controller binding.
void setBindingName(InputBinding& binding, const char* name, uint16_t mask);
// Connect: puts every binding Up (nothing when already connected). Disconnect: every binding
// Inactive and every stick and trigger value 0, so that nothing keeps acting on the last
// reading of an unplugged pad (nothing when already disconnected).
void connectController(GameController& controller);
void disconnectController(GameController& controller);
// Polls one slot: reads it when its gate is open (a failed read disconnects), then, while
// connected, processes the kept reading: sticks through the dead zone into their deltas,
// triggers and buttons level-driven into the bindings.
void pollController(GameController& controller);
// The start-up probe of the four slots: disconnected, indexed, connected if a read succeeds.
void probeControllers();

// ---------------------------------------------------------------------------------------------
// [SECTION] Start-up, messages, end of frame
// ---------------------------------------------------------------------------------------------

// "Initializing RID objects...": registers mouse, keyboard, game pad and joystick for raw input
// on the main window, probes the controllers. 0, or the failure code (already logged).
Status registerRawInput();
// The start-up step: registerRawInput (its status goes to core::lastStatus), then the ten
// configured keys. 0, or registerRawInput's failure code.
Status initInputDevices();

// Where key-down messages go: the developer console registers its editor here and acts on them
// only while it is open (the console sits above input). May be null: then they go nowhere.
using KeyDownHandler = void (*)(const platform::Message& message);
extern KeyDownHandler consoleKeyDownHandler;

// A raw-input or key-down message from the pump. Raw keyboard and mouse records update the
// bindings, other HID records poll the four controller slots; key-downs go to the console's
// handler and never touch the bindings. Always 0.
Status handleInputMessage(const platform::Message& message);

// The end-of-frame steps, run after Present.
void endFrameMouse();
void endFrameKeyboard();
void endFrameController(GameController& controller);
// endFrameMouse, endFrameKeyboard, then endFrameController for each connected slot in order.
void endFrameInput();

// ---------------------------------------------------------------------------------------------
// [SECTION] Names
// ---------------------------------------------------------------------------------------------

// The display name of a virtual-key code; "???" for codes without one, 0 and anything above
// 0xFF. The only byte outside ASCII is 0xA7 (section sign, Latin-1) in "OEM8 (§!)".
std::string keyName(uint32_t code);

// ---------------------------------------------------------------------------------------------
// [SECTION] State dump
// ---------------------------------------------------------------------------------------------

// The "bindings" part of the state dump, as one JSON object:
//   "keyboard": 20 state names by slot; "mouse": 3 (left, middle, right);
//   "controllers": 4 arrays of 16 by binding position; "controllersConnected": 4 booleans;
//   "mouseTotals" and "mouseDeltas": {"x", "y", "wheel"}; "sticks": per slot the deltas
//   {"lx", "ly", "rx", "ry"}. State names are those of stateName().
std::string dumpBindingsJson();

}  // namespace input
