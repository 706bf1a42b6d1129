// The SDL back end's side of the message queue: an SDL event is mapped to the device input it
// stands for (keys as Windows virtual-key codes), which the shared delivery turns into messages.
#include "platform/linux/window_internal.h"

#include <SDL.h>

#include <csignal>

namespace platform {
namespace {

volatile std::sig_atomic_t terminationRequested = 0;
Window* signalTarget = nullptr;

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

Window* eventWindow(uint32_t sdlId) {
    Window* w = findWindow(sdlId);
    return w ? w : firstWindow();
}

// A text event's text is at most this many bytes, so it holds at most this many code points.
constexpr int kMaxInputsPerEvent = SDL_TEXTINPUTEVENT_TEXT_SIZE;

// The device input an SDL event stands for, in out; returns how many. None for what is no device
// input (pads are read, not delivered) or carries nothing (no motion, a key without a virtual-key
// code, a side button); a text event is one Character per code point.
int deviceInputsOf(const SDL_Event& e, DeviceInput (&out)[kMaxInputsPerEvent]) {
    DeviceInput& input = out[0];
    input = DeviceInput{};
    switch (e.type) {
    case SDL_WINDOWEVENT:
        if (e.window.event != SDL_WINDOWEVENT_CLOSE) return 0;
        input.kind = DeviceInputKind::WindowClose;
        return 1;
    case SDL_QUIT: input.kind = DeviceInputKind::WindowClose; return 1;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        input.kind = DeviceInputKind::Key;
        input.virtualKey = virtualKeyFromScancode(e.key.keysym.scancode);
        input.down = e.type == SDL_KEYDOWN;
        input.repeat = e.key.repeat != 0;
        return input.virtualKey != 0 ? 1 : 0;
    case SDL_TEXTINPUT: {
        int count = 0;
        for (wchar_t c : fromUtf8(e.text.text)) {
            if (count == kMaxInputsPerEvent) break;
            out[count] = DeviceInput{};
            out[count].kind = DeviceInputKind::Character;
            out[count].character = c;
            ++count;
        }
        return count;
    }
    case SDL_MOUSEMOTION:
        input.kind = DeviceInputKind::MouseMotion;
        input.x = e.motion.xrel, input.y = e.motion.yrel;
        return input.x != 0 || input.y != 0 ? 1 : 0;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        input.kind = DeviceInputKind::MouseButton;
        input.down = e.type == SDL_MOUSEBUTTONDOWN;
        return mouseButtonOf(e.button.button, input.button) ? 1 : 0;
    case SDL_MOUSEWHEEL:
        input.kind = DeviceInputKind::MouseWheel;
        input.x = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        return input.x != 0 ? 1 : 0;
    default: return 0;
    }
}

// The window an event's device input goes to: a close to the window it names (none when that is
// not ours) or, for the system's quit, the main window; the rest to its window, else the main one.
Window* inputWindow(const SDL_Event& e) {
    switch (e.type) {
    case SDL_WINDOWEVENT: return findWindow(e.window.windowID);
    case SDL_QUIT: return firstWindow();
    case SDL_KEYDOWN:
    case SDL_KEYUP: return eventWindow(e.key.windowID);
    case SDL_TEXTINPUT: return eventWindow(e.text.windowID);
    case SDL_MOUSEMOTION: return eventWindow(e.motion.windowID);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return eventWindow(e.button.windowID);
    case SDL_MOUSEWHEEL: return eventWindow(e.wheel.windowID);
    default: return nullptr;
    }
}

// A game controller's event: the pads' own bookkeeping, then a raw record for the game unless it
// reads the fake source. False for any other event.
bool translateControllerEvent(const SDL_Event& e) {
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: controllerDeviceAdded(e.cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED: controllerDeviceRemoved(e.cdevice.which); break;
    case SDL_CONTROLLERBUTTONDOWN: controllerButtonDown(e.cbutton.which, e.cbutton.button); break;
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION: break;
    default: return false;
    }
    if (deviceControllersFeedTheGame()) postControllerEvent(firstWindow());
    return true;
}

void translateEvent(const SDL_Event& e) {
    if (translateControllerEvent(e)) return;
    DeviceInput inputs[kMaxInputsPerEvent];
    const int count = deviceInputsOf(e, inputs);
    if (count == 0) return;
    Window* window = inputWindow(e);
    // A close of no window of ours is nobody's input.
    if (!window && inputs[0].kind == DeviceInputKind::WindowClose) return;
    for (int i = 0; i < count; ++i) deliverDeviceInput(window, inputs[i]);
}

}  // namespace

void drainDeviceEvents() {
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) translateEvent(e);
}

void pumpDeviceEvents() {
    if (terminationRequested) {
        terminationRequested = 0;
        if (signalTarget && !signalTarget->destroyed) postMessage(signalTarget, kMsgClose);
    }
    drainDeviceEvents();
    postSettledControllerEvent();
}

void ignoreBrokenPipes() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

void installTerminationSignals(Window* mainWindow) {
    signalTarget = mainWindow;
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace platform
