// Game controllers in four slots with XInput-layout readings: SDL game controllers (standard
// mapping, hot-plug).
#include "platform/controller_source.h"
#include "platform/linux/window_internal.h"

#include <SDL.h>

#include <algorithm>

namespace platform {
namespace {

// Holds the open SDL controllers in fixed slots and turns their state into readings.
// openGameControllers starts SDL's subsystem and adds the pads already present; the add, remove
// and button-down handlers then keep the shared slots current, finding a pad by its instance id. A
// read polls the pad and also hands over the presses counted since the previous read, so a tap
// shorter than the polling interval is not lost. Reads and button events both change the two press
// masks, which stops one press from being counted twice.
struct SdlSlots {
    bool started = false;
    SDL_GameController* pads[kControllerSlots] = {};
    SDL_JoystickID ids[kControllerSlots] = {-1, -1, -1, -1};
    ControllerReading last[kControllerSlots] = {};
    // Button-down events since the last read. A read may find a button down before its event is
    // translated (SDL updates the state when it queues the event): that press is then already
    // reported, and its event must not count as a new one.
    uint16_t pressedSinceRead[kControllerSlots] = {};
    uint16_t seenBeforeEvent[kControllerSlots] = {};
};
SdlSlots sdlSlots;

struct ButtonMask {
    SDL_GameControllerButton button;
    uint16_t mask;
};
constexpr ButtonMask kButtonMasks[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, kPadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kPadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kPadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kPadRight},
    {SDL_CONTROLLER_BUTTON_START, kPadStart},
    {SDL_CONTROLLER_BUTTON_BACK, kPadBack},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, kPadLeftThumb},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kPadRightThumb},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kPadLeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kPadRightShoulder},
    {SDL_CONTROLLER_BUTTON_A, kPadA},
    {SDL_CONTROLLER_BUTTON_B, kPadB},
    {SDL_CONTROLLER_BUTTON_X, kPadX},
    {SDL_CONTROLLER_BUTTON_Y, kPadY},
};

// SDL triggers run 0..32767.
uint8_t triggerValue(Sint16 axis) { return static_cast<uint8_t>((std::max<int>(axis, 0) * 255 + 16383) / 32767); }

// SDL's stick y grows downward; XInput's upward.
int16_t upward(Sint16 y) { return static_cast<int16_t>(std::clamp(-static_cast<int>(y), -32768, 32767)); }

// Leaves out packetNumber and buttonsPressed: the first is what the comparison decides, and the
// caller tests the second itself.
bool sameState(const ControllerReading& a, const ControllerReading& b) {
    return a.buttons == b.buttons && a.leftTrigger == b.leftTrigger && a.rightTrigger == b.rightTrigger &&
           a.thumbLX == b.thumbLX && a.thumbLY == b.thumbLY && a.thumbRX == b.thumbRX && a.thumbRY == b.thumbRY;
}

uint32_t readSdlController(uint32_t slot, ControllerReading& out) {
    if (slot >= kControllerSlots) return kErrorDeviceNotConnected;
    SDL_GameController* pad = sdlSlots.pads[slot];
    // A pad can be gone before its removal event is handled, so an open handle alone does not
    // count as connected.
    if (!pad || !SDL_GameControllerGetAttached(pad)) return kErrorDeviceNotConnected;
    ControllerReading r;
    for (const ButtonMask& b : kButtonMasks)
        if (SDL_GameControllerGetButton(pad, b.button)) r.buttons |= b.mask;
    const uint16_t pressed = sdlSlots.pressedSinceRead[slot];
    r.buttonsPressed = pressed;
    sdlSlots.pressedSinceRead[slot] = 0;
    // Marks buttons that are newly down but have no event yet. If A is down now, was up in the
    // last reading and is not in pressed, its bit is set here, and controllerButtonDown later uses
    // it up instead of counting the press again. A held button is already in last and is not
    // marked.
    sdlSlots.seenBeforeEvent[slot] |= static_cast<uint16_t>(r.buttons & ~sdlSlots.last[slot].buttons & ~pressed);
    r.leftTrigger = triggerValue(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    r.rightTrigger = triggerValue(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    r.thumbLX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    r.thumbLY = upward(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
    r.thumbRX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX);
    r.thumbRY = upward(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY));
    ControllerReading& last = sdlSlots.last[slot];
    // A tap is a change even when the buttons read the same before and after it.
    r.packetNumber = sameState(r, last) && r.buttonsPressed == 0 ? last.packetNumber : last.packetNumber + 1;
    last = r;
    out = r;
    return 0;
}

}  // namespace

void openGameControllers() {
    if (!sdlSlots.started) {
        // Set before the attempt, so a failed start is reported once and not tried again; later
        // calls stop at the check below.
        sdlSlots.started = true;
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
            printError(L"Game controllers unavailable: " + fromUtf8(SDL_GetError()));
            return;
        }
    }
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return;
    // Devices already plugged in; later ones arrive as device-added events.
    for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i) controllerDeviceAdded(i);
}

void controllerDeviceAdded(int deviceIndex) {
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER) || !SDL_IsGameController(deviceIndex)) return;
    // The device index only serves to open the pad; later events carry the instance id, so that is
    // what the slot stores.
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // A pad may be announced by both the start-up scan and a device-added event; the id check
    // keeps it from taking two slots.
    if (std::find(std::begin(sdlSlots.ids), std::end(sdlSlots.ids), id) != std::end(sdlSlots.ids)) return;
    for (uint32_t slot = 0; slot < kControllerSlots; ++slot) {
        // The lowest free slot wins, and pads already in place never move. With every slot taken,
        // the new pad is ignored.
        if (sdlSlots.pads[slot]) continue;
        SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
        if (!pad) return;
        sdlSlots.pads[slot] = pad;
        sdlSlots.ids[slot] = id;
        return;
    }
}

void controllerDeviceRemoved(int32_t instanceId) {
    for (uint32_t slot = 0; slot < kControllerSlots; ++slot) {
        if (sdlSlots.ids[slot] != instanceId) continue;
        SDL_GameControllerClose(sdlSlots.pads[slot]);
        sdlSlots.pads[slot] = nullptr;
        sdlSlots.ids[slot] = -1;
        // Clears what the old pad left, so the next pad in this slot inherits no presses and a
        // button it holds down counts as new. The packet number stays, so the slot's count goes on
        // instead of restarting.
        sdlSlots.pressedSinceRead[slot] = sdlSlots.seenBeforeEvent[slot] = 0;
        sdlSlots.last[slot].buttons = 0;
    }
}

void controllerButtonDown(int32_t instanceId, int sdlButton) {
    for (uint32_t slot = 0; slot < kControllerSlots; ++slot) {
        if (sdlSlots.ids[slot] != instanceId) continue;
        for (const ButtonMask& b : kButtonMasks) {
            if (b.button != sdlButton) continue;
            // The mark is used up by one event, so the next press of the same button counts
            // normally. Buttons outside kButtonMasks never get here.
            if (sdlSlots.seenBeforeEvent[slot] & b.mask)
                sdlSlots.seenBeforeEvent[slot] &= static_cast<uint16_t>(~b.mask);
            else sdlSlots.pressedSinceRead[slot] |= b.mask;
        }
    }
}

uint32_t readDeviceController(uint32_t slot, ControllerReading& out) { return readSdlController(slot, out); }

}  // namespace platform
