// Internals of the platform window, shared by the files of this folder (and the GL surface).
#pragma once

#include "platform/backend.h"
#include "platform/controller_source.h"
#include "platform/message_queue.h"
#include "platform/platform.h"

struct SDL_Window;

namespace platform {

struct Window {
    SDL_Window* sdl = nullptr;
    uint32_t sdlId = 0;
    WindowProcedure procedure = nullptr;
    bool destroyed = false;
};

// Starts SDL's video subsystem once; false when no video driver could start.
bool ensureVideo();
// The window with this SDL id, or nullptr.
Window* findWindow(uint32_t sdlId);

// A screen rectangle as x, y, width, height relative to a window at (windowX, windowY), worked
// out in 64 bits and clamped to int: rectangles near the limits of int must not overflow.
struct RelativeArea {
    int x = 0, y = 0, width = 0, height = 0;
};
RelativeArea windowRelativeArea(const Rect& rect, int windowX, int windowY);

// Windows virtual-key code for an SDL scancode; 0 when the key has none.
uint16_t virtualKeyFromScancode(int scancode);
// The SDL scancode of a virtual-key code's physical key; 0 when none.
int scancodeFromVirtualKey(uint16_t virtualKey);

// Translates everything in SDL's event queue into the message queue, in order, as a pump does.
void drainDeviceEvents();

// SDL game controllers in slots 0..3 (controllers.cpp).
void openGameControllers();
void controllerDeviceAdded(int deviceIndex);
void controllerDeviceRemoved(int32_t instanceId);
// A button-down event: the next read reports the press even if the button is up again by then.
void controllerButtonDown(int32_t instanceId, int sdlButton);

}  // namespace platform
