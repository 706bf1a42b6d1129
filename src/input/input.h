// Input: raw keyboard and mouse records, key names, controllers, bindings and their per-frame
// advance. Other subsystems only read binding states.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <string>

namespace input {

enum BindingState : uint8_t { Inactive = 0, Up = 1, Pressed = 2, Held = 3, Released = 4 };

struct InputBinding {
    BindingState state = Up;
    std::string name;
    uint16_t keyCode = 0;
    uint16_t upFlag = 0;
    uint16_t downFlag = 0;
};

// Keyboard slots.
enum KeyboardSlot : uint8_t {
    kSlotEnter = 0, kSlotEscape = 1, kSlotShift = 2, kSlotCtrl = 3, kSlotAlt = 4, kSlotSpace = 5,
    kSlotDevConsole = 10, kSlotSnapshot = 11, kSlotPause = 12, kSlotForward = 13, kSlotBackward = 14,
    kSlotLeft = 15, kSlotRight = 16, kSlotSprint = 17, kSlotJump = 18, kSlotAction = 19,
};
constexpr size_t kKeyboardSlots = 20;

struct Keyboard {
    InputBinding slots[kKeyboardSlots];
};

extern Keyboard keyboard;

// Down: went down this frame, is held, or went up this frame.
inline bool isDown(const InputBinding& b) { return b.state > Up; }
inline bool isPressed(const InputBinding& b) { return b.state == Pressed; }

// Start-up step "Initializing RID objects..." and the ten configured key bindings.
Status initInputDevices();
// Raw input and key-down messages from the pump.
void handleInputMessage(const platform::Message& message);
// End of frame: Pressed -> Held, Released -> Up, mouse deltas, controllers.
void endFrameInput();

}  // namespace input
