// Game controllers: four slots polled on every "other HID" raw record, each behind its own
// 10 ms read gate, with a radial dead zone on the sticks and level-driven buttons.
#include "input/input.h"

#include <algorithm>
#include <cmath>

namespace input {

GameController controllers[kControllerCount];

namespace {

constexpr float kStickScale = 0x1p-15f;
constexpr float kDeadZone = 0.25f;

// A button found up: whatever was down this frame or before becomes Released.
void levelRelease(InputBinding& binding) {
    if (binding.state != Up && binding.state != Inactive) binding.state = Released;
}

void level(InputBinding& binding, bool down) {
    if (down) pressBinding(binding);
    else levelRelease(binding);
}

// Buttons that went down since the previous read are pressed even when the reading finds them up
// again (a tap between two reads); a held one that was let go and pressed anew is pressed again.
// The mask belongs to this read: the gate's re-uses of the reading must not press once more.
void pressTappedButtons(GameController& c) {
    for (InputBinding& b : c.bindings) {
        if (b.keyCode == 0 || (c.reading.buttonsPressed & b.keyCode) == 0) continue;
        if (b.state == Held) releaseBinding(b);
        pressBinding(b);
    }
    c.reading.buttonsPressed = 0;
}

// Adds one processed value; the delta is that value itself, never a difference of totals that
// a long session would round away.
void addToAxis(StickAxis& axis, float processed) {
    axis.previous = axis.total;
    axis.total += processed;
    axis.delta = processed;
}

// Radial dead zone: inside a quarter of full deflection nothing, outside it rescaled to 0..1.
void processStick(int16_t rawX, int16_t rawY, StickAxis& axisX, StickAxis& axisY) {
    const float x = static_cast<float>(rawX) * kStickScale;
    const float y = static_cast<float>(rawY) * kStickScale;
    const float magnitude = std::min(std::sqrt(x * x + y * y), 1.0f);
    float px = 0.0f, py = 0.0f;
    if (magnitude > kDeadZone) {
        const float factor = (magnitude - kDeadZone) / (1.0f - kDeadZone);
        px = factor * x;
        py = factor * y;
    }
    addToAxis(axisX, px);
    addToAxis(axisY, py);
}

}  // namespace

void setBindingName(InputBinding& binding, const char* name, uint16_t mask) {
    binding.name = name;
    binding.keyCode = mask;
}

void connectController(GameController& controller) {
    if (controller.connected) return;
    controller.connected = true;
    for (InputBinding& b : controller.bindings) b.state = Up, b.pressedThisFrame = false;
}

void disconnectController(GameController& controller) {
    if (!controller.connected) return;
    controller.connected = false;
    for (InputBinding& b : controller.bindings) b.state = Inactive, b.pressedThisFrame = false;
    platform::ControllerReading& r = controller.reading;
    r.leftTrigger = r.rightTrigger = 0;
    r.thumbLX = r.thumbLY = r.thumbRX = r.thumbRY = 0;
    controller.leftTrigger = controller.rightTrigger = 0;
    for (StickAxis* axis :
         {&controller.rightStickX, &controller.rightStickY, &controller.leftStickX, &controller.leftStickY})
        addToAxis(*axis, 0.0f);
}

void probeControllers() {
    for (uint32_t slot = 0; slot < kControllerCount; ++slot) {
        GameController& c = controllers[slot];
        disconnectController(c);
        c.index = static_cast<uint8_t>(slot);
        // Only decides the connection; the reading stays as it was.
        platform::ControllerReading probe;
        if (platform::readController(slot, probe) == 0) connectController(c);
    }
}

void pollController(GameController& c) {
    const double now = platform::processClockMs();
    if (!c.readClockStarted) {
        // The first poll only starts the gate's clock.
        c.readClockStarted = true;
        c.lastReadMs = now;
    } else if (now - c.lastReadMs > kControllerReadGateMs) {
        if (platform::readController(c.index, c.reading) == 0) connectController(c);
        else disconnectController(c);
        c.lastReadMs = now;
        if (c.connected) pressTappedButtons(c);
    }
    if (!c.connected) return;

    const platform::ControllerReading& r = c.reading;
    processStick(r.thumbRX, r.thumbRY, c.rightStickX, c.rightStickY);
    processStick(r.thumbLX, r.thumbLY, c.leftStickX, c.leftStickY);

    // Any non-zero trigger value counts as pressed.
    c.rightTrigger = r.rightTrigger;
    c.leftTrigger = r.leftTrigger;
    level(c.bindings[kRightTrigger], r.rightTrigger != 0);
    level(c.bindings[kLeftTrigger], r.leftTrigger != 0);

    for (InputBinding& b : c.bindings)
        if (b.keyCode != 0) level(b, (r.buttons & b.keyCode) != 0);
}

}  // namespace input
