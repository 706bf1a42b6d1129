// Internals of the Win32 back end, shared by the files of this folder.
#pragma once

#include "platform/backend.h"
#include "platform/controller_source.h"
#include "platform/message_queue.h"
#include "platform/platform.h"

#include <windows.h>

namespace platform {

struct Window {
    HWND hwnd = nullptr;
    WindowProcedure procedure = nullptr;
    bool destroyed = false;
    // Where the window was before full-screen, to come back to.
    bool fullscreen = false;
    LONG_PTR savedStyle = 0;
    RECT savedRect{};
};

// The window behind a handle, or nullptr.
Window* findWindow(HWND hwnd);

// Whether keyboard records come from WM_INPUT (raw keyboard registered) rather than WM_KEYDOWN.
extern bool rawKeyboardRegistered;

// A synthetic input, delivered to the main window at the next pump after the system's own.
void queueSyntheticInput(const DeviceInput& input);
// A WM_INPUT record of the window.
void translateRawInput(Window* window, HRAWINPUT handle);

// Polls the XInput slots for changes (throttled) and posts the follow-up record when due.
void pollControllers();

}  // namespace platform
