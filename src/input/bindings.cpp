// Bindings: the process-wide keyboard and mouse, the transitions, the configured keys and the
// end-of-frame advance.
#include "core/settings.h"
#include "core/status.h"
#include "input/input.h"

namespace input {

// Runs each key and button as a small state machine: input events move a binding to Pressed or
// Released, and endFrameInput later settles those into Held and Up. The two globals here are
// shared state that the raw-record handlers write and the state dump reads. Keyboard's constructor
// binds the fixed keys, while the configured ones are bound in initInputDevices, so core::settings
// must hold its final values before that call.
Keyboard keyboard;
Mouse mouse;

namespace {

// The position in this list is the slot number, so the order must follow kSlotEnter to kSlotSpace:
// kVkLeftShift at index 2 lands in kSlotShift.
constexpr uint16_t kFixedKeys[] = {platform::kVkEnter,       platform::kVkEscape,  platform::kVkLeftShift,
                                   platform::kVkLeftControl, platform::kVkLeftAlt, platform::kVkSpace};

void bindKey(InputBinding& binding, uint32_t code) {
    // The name comes from the whole value, the code from its low 16 bits: 0x10041 binds A as "???".
    binding.name = keyName(code);
    binding.keyCode = static_cast<uint16_t>(code);
}

}  // namespace

Keyboard::Keyboard() {
    for (size_t slot = 0; slot < std::size(kFixedKeys); ++slot) bindKey(slots[slot], kFixedKeys[slot]);
}

void pressBinding(InputBinding& binding) {
    // A second press in the same frame just sets Pressed again; in a later frame it finds Held and
    // the latch stays clear.
    if (binding.state == Inactive || binding.state == Held) return;
    binding.state = Pressed;
    binding.pressedThisFrame = true;
}

void releaseBinding(InputBinding& binding) {
    if (binding.state != Inactive) binding.state = Released;
}

// Moves one step per call, so it must run once per frame. A tap that ended as Released goes
// straight to Up and is never Held.
void advanceBinding(InputBinding& binding) {
    binding.pressedThisFrame = false;
    if (binding.state == Pressed) binding.state = Held;
    else if (binding.state == Released) binding.state = Up;
}

const char* stateName(BindingState state) {
    switch (state) {
    case Inactive: return "Inactive";
    case Up: return "Up";
    case Pressed: return "Pressed";
    case Held: return "Held";
    case Released: return "Released";
    }
    return "?";
}

Status initInputDevices() {
    core::lastStatus = registerRawInput();
    // On failure the configured slots are not touched.
    if (failed(core::lastStatus)) return core::lastStatus;
    const core::Settings& s = core::settings;
    // No check: a value without a name is "???", a value no key produces never fires.
    const struct {
        KeyboardSlot slot;
        int32_t code;
    } configured[] = {
        {kSlotForward, s.kForward}, {kSlotBackward, s.kBackward},     {kSlotLeft, s.kLeft},
        {kSlotRight, s.kRight},     {kSlotSprint, s.kSprint},         {kSlotJump, s.kJump},
        {kSlotAction, s.kAction},   {kSlotDevConsole, s.kDevConsole}, {kSlotSnapshot, s.kSnapshot},
        {kSlotPause, s.kPause},
    };
    // Two slots may get the same code; onRawKeyboard checks every slot, so both then react to that
    // key.
    for (const auto& c : configured) bindKey(keyboard.slots[c.slot], static_cast<uint32_t>(c.code));
    return kStatusOk;
}

void endFrameMouse() {
    for (InputBinding& b : mouse.buttons) advanceBinding(b);
    // The delta must be taken before previousX is overwritten: totals 100 then 103 give 3.
    mouse.deltaX = static_cast<float>(mouse.totalX - mouse.previousX);
    mouse.previousX = mouse.totalX;
    mouse.deltaY = static_cast<float>(mouse.totalY - mouse.previousY);
    mouse.previousY = mouse.totalY;
    mouse.deltaWheel = static_cast<float>(mouse.totalWheel - mouse.previousWheel);
    mouse.previousWheel = mouse.totalWheel;
}

void endFrameKeyboard() {
    for (InputBinding& b : keyboard.slots) advanceBinding(b);
}

void endFrameController(GameController& controller) {
    for (InputBinding& b : controller.bindings) advanceBinding(b);
}

void endFrameInput() {
    endFrameMouse();
    endFrameKeyboard();
    for (GameController& c : controllers)
        if (c.connected) endFrameController(c);
}

}  // namespace input
