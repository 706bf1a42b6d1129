// The controller source the game reads: the pads plugged into the machine (the back end's
// readDeviceController) or a fake source in four slots for tests and the replay tool.
#include "platform/controller_source.h"

#include "platform/backend.h"
#include "platform/message_queue.h"

namespace platform {
namespace {

struct FakeSlot {
    bool connected = false;
    ControllerReading reading;  // buttonsPressed: since the last read
};
FakeSlot fakeSlots[kControllerSlots];

uint32_t readFakeController(uint32_t slot, ControllerReading& out) {
    if (slot >= kControllerSlots || !fakeSlots[slot].connected) return kErrorDeviceNotConnected;
    out = fakeSlots[slot].reading;
    fakeSlots[slot].reading.buttonsPressed = 0;
    return 0;
}

ControllerSource controllerSource = nullptr;

// The fake slot to change, switching to the fake source first; nullptr for a bad slot.
FakeSlot* fakeSlot(int slot) {
    if (slot < 0 || slot >= static_cast<int>(kControllerSlots)) return nullptr;
    if (controllerSource != readFakeController) useFakeControllers();
    return &fakeSlots[slot];
}

void changed(FakeSlot& slot) {
    ++slot.reading.packetNumber;
    // As a plugged-in pad's event would.
    postControllerEvent(firstWindow());
}

}  // namespace

uint32_t readController(uint32_t slot, ControllerReading& out) {
    return controllerSource ? controllerSource(slot, out) : readDeviceController(slot, out);
}

bool deviceControllersFeedTheGame() { return controllerSource != readFakeController; }

void setControllerSource(ControllerSource source) { controllerSource = source; }

void useFakeControllers() {
    for (FakeSlot& s : fakeSlots) s = FakeSlot{};
    controllerSource = readFakeController;
}

void injectPadConnection(int slot, bool connected) {
    if (FakeSlot* s = fakeSlot(slot)) {
        // An unplugged pad comes back at rest.
        const uint32_t packet = s->reading.packetNumber;
        *s = FakeSlot{};
        s->connected = connected;
        s->reading.packetNumber = packet;
        changed(*s);
    }
}

void injectPadButton(int slot, uint16_t buttonMask, bool down) {
    if (FakeSlot* s = fakeSlot(slot)) {
        const uint16_t buttons = s->reading.buttons;
        s->reading.buttons = static_cast<uint16_t>(down ? buttons | buttonMask : buttons & ~buttonMask);
        if (down) s->reading.buttonsPressed |= buttonMask;
        changed(*s);
    }
}

void injectPadTrigger(int slot, bool right, uint8_t value) {
    if (FakeSlot* s = fakeSlot(slot)) {
        (right ? s->reading.rightTrigger : s->reading.leftTrigger) = value;
        changed(*s);
    }
}

void injectPadStick(int slot, bool right, int16_t x, int16_t y) {
    if (FakeSlot* s = fakeSlot(slot)) {
        (right ? s->reading.thumbRX : s->reading.thumbLX) = x;
        (right ? s->reading.thumbRY : s->reading.thumbLY) = y;
        changed(*s);
    }
}

}  // namespace platform
