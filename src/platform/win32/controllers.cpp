// The pads plugged into the machine: XInput's four slots, polled.
#include "platform/win32/window_internal.h"

#include <xinput.h>

namespace platform {
namespace {

struct Slot {
    bool connected = false;  // at the last read
    ControllerReading last;
    double lastPollMs = -1e9;
    // What the pump's poll saw last, to post a record when it changes.
    bool polledConnected = false;
    DWORD polledPacket = 0;
};
Slot slots[kControllerSlots];

// XInputGetState on an empty slot is slow on some systems: those are asked once a second.
constexpr double kEmptySlotPollMs = 1000.0;

}  // namespace

uint32_t readDeviceController(uint32_t slot, ControllerReading& out) {
    if (slot >= kControllerSlots) return kErrorDeviceNotConnected;
    Slot& s = slots[slot];
    const double now = processClockMs();
    if (!s.connected && now - s.lastPollMs < kEmptySlotPollMs) return kErrorDeviceNotConnected;
    XINPUT_STATE state{};
    const DWORD result = XInputGetState(slot, &state);
    if (result != ERROR_SUCCESS) {
        s.lastPollMs = now;
        s.connected = false;
        s.last = ControllerReading{};
        return kErrorDeviceNotConnected;
    }
    ControllerReading r;
    r.packetNumber = state.dwPacketNumber;
    r.buttons = state.Gamepad.wButtons;
    // XInput tells no presses between reads: a tap shorter than the read interval is lost.
    r.buttonsPressed = static_cast<uint16_t>(r.buttons & ~s.last.buttons);
    r.leftTrigger = state.Gamepad.bLeftTrigger;
    r.rightTrigger = state.Gamepad.bRightTrigger;
    r.thumbLX = state.Gamepad.sThumbLX, r.thumbLY = state.Gamepad.sThumbLY;
    r.thumbRX = state.Gamepad.sThumbRX, r.thumbRY = state.Gamepad.sThumbRY;
    s.connected = true;
    s.last = r;
    out = r;
    return 0;
}

void pollControllers() {
    if (!deviceControllersFeedTheGame()) return;
    const double now = processClockMs();
    for (uint32_t i = 0; i < kControllerSlots; ++i) {
        Slot& s = slots[i];
        if (!s.polledConnected && now - s.lastPollMs < kEmptySlotPollMs) continue;
        s.lastPollMs = now;
        XINPUT_STATE state{};
        const bool connected = XInputGetState(i, &state) == ERROR_SUCCESS;
        // A change of connection or of the packet number is the pad's event.
        if (connected != s.polledConnected || (connected && state.dwPacketNumber != s.polledPacket)) {
            s.polledConnected = connected;
            s.polledPacket = connected ? state.dwPacketNumber : 0;
            postControllerEvent(firstWindow());
        }
    }
}

}  // namespace platform
