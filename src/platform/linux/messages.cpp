// The SDL back end's side of the message queue: SDL events become messages with Windows ids and
// virtual-key codes.
#include "platform/linux/window_internal.h"

#include <SDL.h>

#include <csignal>

namespace platform {
namespace {

volatile std::sig_atomic_t terminationRequested = 0;
Window* signalTarget = nullptr;

// The handler only raises a flag, since it could interrupt the queue in the middle of an
// insertion; pumpDeviceEvents does the posting. Several signals before the next pump count as one.
void onTerminationSignal(int) { terminationRequested = 1; }

// False for buttons that have no raw mouse flag (the side buttons).
bool mouseButtonOf(uint8_t sdlButton, MouseButton& out) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: out = MouseButton::Left; return true;
    case SDL_BUTTON_MIDDLE: out = MouseButton::Middle; return true;
    case SDL_BUTTON_RIGHT: out = MouseButton::Right; return true;
    default: return false;
    }
}

// Input whose window id matches none still reaches the game through the first window; the result
// is null when no window exists.
Window* eventWindow(uint32_t sdlId) {
    Window* w = findWindow(sdlId);
    return w ? w : firstWindow();
}

void postCharacters(Window* window, const char* utf8) {
    // wchar_t is 32 bits here: one message per code point.
    for (wchar_t c : fromUtf8(utf8)) postMessage(window, kMsgChar, static_cast<uint64_t>(c), 1);
}

// The listener hears of each key, text, mouse or close input before its message is queued.
// Controller events bypass it here.
void translateEvent(const SDL_Event& e) {
    DeviceInput input;
    switch (e.type) {
    case SDL_WINDOWEVENT:
        // Looked up without the fallback of eventWindow, so a close for an unknown id never closes
        // another window.
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            if (Window* w = findWindow(e.window.windowID)) {
                input.kind = DeviceInputKind::WindowClose;
                tellDeviceInputListener(input);
                postMessage(w, kMsgClose);
            }
        break;
    case SDL_QUIT:
        if (Window* w = firstWindow()) {
            input.kind = DeviceInputKind::WindowClose;
            tellDeviceInputListener(input);
            postMessage(w, kMsgClose);
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // A key without a virtual-key code yields 0 and is dropped, for the listener as well.
        if (const uint16_t vk = virtualKeyFromScancode(e.key.keysym.scancode)) {
            input.kind = DeviceInputKind::Key;
            input.virtualKey = vk;
            input.down = e.type == SDL_KEYDOWN;
            input.repeat = e.key.repeat != 0;
            tellDeviceInputListener(input);
            postKeyRecord(eventWindow(e.key.windowID), vk, input.down, input.repeat);
        }
        break;
    case SDL_TEXTINPUT:
        input.kind = DeviceInputKind::Character;
        for (wchar_t c : fromUtf8(e.text.text)) {
            input.character = c;
            tellDeviceInputListener(input);
        }
        postCharacters(eventWindow(e.text.windowID), e.text.text);
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.xrel != 0 || e.motion.yrel != 0) {
            input.kind = DeviceInputKind::MouseMotion;
            input.x = e.motion.xrel, input.y = e.motion.yrel;
            tellDeviceInputListener(input);
            postRawMouse(eventWindow(e.motion.windowID), 0, 0, e.motion.xrel, e.motion.yrel);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (mouseButtonOf(e.button.button, input.button)) {
            input.kind = DeviceInputKind::MouseButton;
            input.down = e.type == SDL_MOUSEBUTTONDOWN;
            tellDeviceInputListener(input);
            postRawMouse(eventWindow(e.button.windowID), mouseButtonFlag(input.button, input.down), 0, 0, 0);
        }
        break;
    case SDL_MOUSEWHEEL: {
        // A flipped wheel reports the opposite sign, so y = -1 becomes 1 notch. Purely horizontal
        // scrolling has y = 0 and posts nothing.
        const int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (notches != 0) {
            input.kind = DeviceInputKind::MouseWheel;
            input.x = notches;
            tellDeviceInputListener(input);
            postRawMouse(eventWindow(e.wheel.windowID), kMouseWheel, wheelDataFromNotches(notches), 0, 0);
        }
        break;
    }
    case SDL_CONTROLLERDEVICEADDED:
        // The slots are updated before the notice is posted. Here which is a device index, on
        // removal an instance id.
        controllerDeviceAdded(e.cdevice.which);
        if (deviceControllersFeedTheGame()) postControllerEvent(firstWindow());
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        controllerDeviceRemoved(e.cdevice.which);
        if (deviceControllersFeedTheGame()) postControllerEvent(firstWindow());
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        // The press is recorded first because the posted record carries no button state: a quick
        // press could be over by the time the pad is read.
        controllerButtonDown(e.cbutton.which, e.cbutton.button);
        if (deviceControllersFeedTheGame()) postControllerEvent(firstWindow());
        break;
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
        if (deviceControllersFeedTheGame()) postControllerEvent(firstWindow());
        break;
    default: break;
    }
}

}  // namespace

void drainDeviceEvents() {
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) translateEvent(e);
}

// Runs when the queue is found empty, so a requested close is queued ahead of new device input.
void pumpDeviceEvents() {
    if (terminationRequested) {
        // Cleared before posting, so a signal arriving after this line is kept for the next pump.
        terminationRequested = 0;
        if (signalTarget && !signalTarget->destroyed) postMessage(signalTarget, kMsgClose);
    }
    drainDeviceEvents();
    // Comes after draining, because a controller event just drained restarts the 11 ms wait. With
    // the last event at 100 ms the follow-up is due from 111 ms; another drained at 105 ms moves
    // that to 116 ms.
    postSettledControllerEvent();
}

// With SIGPIPE ignored, writing to a pipe whose reader has gone fails with EPIPE instead of ending
// the process.
void ignoreBrokenPipes() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

// SIGINT and SIGTERM become a close message for mainWindow, handled like a user's close.
// SA_RESTART is not set, so a blocking call may return EINTR, which the file loops retry.
void installTerminationSignals(Window* mainWindow) {
    signalTarget = mainWindow;
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace platform
