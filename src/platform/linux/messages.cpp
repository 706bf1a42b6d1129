// The message queue: SDL events become messages with Windows ids and virtual-key codes.
#include "platform/linux/window_internal.h"

#include <SDL.h>

#include <algorithm>
#include <csignal>
#include <deque>

namespace platform {
namespace {

std::deque<Message> queue;
volatile std::sig_atomic_t terminationRequested = 0;
Window* signalTarget = nullptr;

void onTerminationSignal(int) { terminationRequested = 1; }

uint16_t mouseButtonFlag(uint8_t button, bool down) {
    switch (button) {
    case SDL_BUTTON_LEFT: return down ? kMouseLeftDown : kMouseLeftUp;
    case SDL_BUTTON_RIGHT: return down ? kMouseRightDown : kMouseRightUp;
    case SDL_BUTTON_MIDDLE: return down ? kMouseMiddleDown : kMouseMiddleUp;
    default: return 0;
    }
}

Window* eventWindow(uint32_t sdlId) {
    Window* w = findWindow(sdlId);
    return w ? w : firstWindow();
}

void postKeyEvent(Window* window, uint16_t virtualKey, bool down, bool repeat) {
    Message m;
    m.window = window;
    m.id = kMsgInput;
    m.raw.type = RawInputType::Keyboard;
    m.raw.keyboard.virtualKey = virtualKey;
    m.raw.keyboard.message = down ? kMsgKeyDown : kMsgKeyUp;
    m.raw.keyboard.flags = down ? 0 : 1;
    queue.push_back(m);
    // lParam: repeat count 1; bit 30 the key was already down; bits 30 and 31 on release.
    const int64_t lParam = 1 | (down && repeat ? (int64_t{1} << 30) : 0) | (down ? 0 : (int64_t{3} << 30));
    postMessage(window, down ? kMsgKeyDown : kMsgKeyUp, virtualKey, lParam);
}

void postCharacters(Window* window, const char* utf8) {
    // wchar_t is 32 bits here: one message per code point.
    for (wchar_t c : fromUtf8(utf8)) postMessage(window, kMsgChar, static_cast<uint64_t>(c), 1);
}

int16_t wheelDataFromNotches(int notches) {
    const int limit = INT16_MAX / kWheelDelta;
    return static_cast<int16_t>(std::clamp(notches, -limit, limit) * kWheelDelta);
}

void postRawMouse(Window* window, uint16_t buttonFlags, int16_t buttonData, int32_t dx, int32_t dy) {
    Message m;
    m.window = window;
    m.id = kMsgInput;
    m.raw.type = RawInputType::Mouse;
    m.raw.mouse.buttonFlags = buttonFlags;
    m.raw.mouse.buttonData = buttonData;
    m.raw.mouse.lastX = dx;
    m.raw.mouse.lastY = dy;
    queue.push_back(m);
}

// The gate of the controller reads is 10 ms; the follow-up record must come strictly later.
constexpr double kControllerSettleMs = 11.0;

struct ControllerSettle {
    bool pending = false;
    double lastEventMs = 0.0;
    Window* window = nullptr;
};
ControllerSettle controllerSettle;

DeviceInputListener deviceInputListener = nullptr;

void tellListener(const DeviceInput& input) {
    if (deviceInputListener) deviceInputListener(input);
}

MouseButton mouseButtonOf(uint8_t sdlButton) {
    return sdlButton == SDL_BUTTON_LEFT     ? MouseButton::Left
           : sdlButton == SDL_BUTTON_MIDDLE ? MouseButton::Middle
                                            : MouseButton::Right;
}

void translateEvent(const SDL_Event& e) {
    DeviceInput told;
    switch (e.type) {
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            if (Window* w = findWindow(e.window.windowID)) {
                told.kind = DeviceInputKind::WindowClose;
                tellListener(told);
                postMessage(w, kMsgClose);
            }
        break;
    case SDL_QUIT:
        if (Window* w = firstWindow()) {
            told.kind = DeviceInputKind::WindowClose;
            tellListener(told);
            postMessage(w, kMsgClose);
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (const uint16_t vk = virtualKeyFromScancode(e.key.keysym.scancode)) {
            told.kind = DeviceInputKind::Key;
            told.virtualKey = vk;
            told.down = e.type == SDL_KEYDOWN;
            told.repeat = e.key.repeat != 0;
            tellListener(told);
            postKeyEvent(eventWindow(e.key.windowID), vk, told.down, told.repeat);
        }
        break;
    case SDL_TEXTINPUT:
        told.kind = DeviceInputKind::Character;
        for (wchar_t c : fromUtf8(e.text.text)) {
            told.character = c;
            tellListener(told);
        }
        postCharacters(eventWindow(e.text.windowID), e.text.text);
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.xrel != 0 || e.motion.yrel != 0) {
            told.kind = DeviceInputKind::MouseMotion;
            told.x = e.motion.xrel, told.y = e.motion.yrel;
            tellListener(told);
            postRawMouse(eventWindow(e.motion.windowID), 0, 0, e.motion.xrel, e.motion.yrel);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (uint16_t flag = mouseButtonFlag(e.button.button, e.type == SDL_MOUSEBUTTONDOWN)) {
            told.kind = DeviceInputKind::MouseButton;
            told.button = mouseButtonOf(e.button.button);
            told.down = e.type == SDL_MOUSEBUTTONDOWN;
            tellListener(told);
            postRawMouse(eventWindow(e.button.windowID), flag, 0, 0, 0);
        }
        break;
    case SDL_MOUSEWHEEL: {
        const int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (notches != 0) {
            told.kind = DeviceInputKind::MouseWheel;
            told.x = notches;
            tellListener(told);
            postRawMouse(eventWindow(e.wheel.windowID), kMouseWheel, wheelDataFromNotches(notches), 0, 0);
        }
        break;
    }
    case SDL_CONTROLLERDEVICEADDED:
        controllerDeviceAdded(e.cdevice.which);
        if (deviceControllersFeedTheGame()) postControllerEvent(firstWindow());
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        controllerDeviceRemoved(e.cdevice.which);
        if (deviceControllersFeedTheGame()) postControllerEvent(firstWindow());
        break;
    case SDL_CONTROLLERBUTTONDOWN:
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

void pumpDeviceEvents() {
    if (terminationRequested) {
        terminationRequested = 0;
        if (signalTarget && !signalTarget->destroyed) postMessage(signalTarget, kMsgClose);
    }
    drainDeviceEvents();
    postSettledControllerEvent();
}

}  // namespace

void drainDeviceEvents() {
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) translateEvent(e);
}

void postControllerEvent(Window* window) {
    Message m;
    m.window = window;
    m.id = kMsgInput;
    m.raw.type = RawInputType::Hid;
    queue.push_back(m);
    controllerSettle = ControllerSettle{true, processClockMs(), window};
}

void postSettledControllerEvent() {
    if (!controllerSettle.pending || processClockMs() - controllerSettle.lastEventMs < kControllerSettleMs) return;
    Window* window = controllerSettle.window;
    postControllerEvent(window);
    controllerSettle.pending = false;
}

bool peekMessage(Message& out) {
    if (queue.empty()) pumpDeviceEvents();
    if (queue.empty()) return false;
    out = queue.front();
    queue.pop_front();
    return true;
}

bool takeMessageIf(uint32_t id, Message& out) {
    if (queue.empty()) pumpDeviceEvents();
    if (queue.empty() || queue.front().id != id) return false;
    out = queue.front();
    queue.pop_front();
    return true;
}

void translateMessage(const Message&) {}

intptr_t dispatchMessage(const Message& message) {
    if (!message.window || !message.window->procedure) return 0;
    return message.window->procedure(message.window, message.id, message.wParam, message.lParam);
}

void postMessage(Window* window, uint32_t id, uint64_t wParam, int64_t lParam) {
    Message m;
    m.window = window;
    m.id = id;
    m.wParam = wParam;
    m.lParam = lParam;
    queue.push_back(m);
}

void postQuitMessage(int exitCode) { postMessage(nullptr, kMsgQuit, static_cast<uint64_t>(exitCode)); }

void setDeviceInputListener(DeviceInputListener listener) { deviceInputListener = listener; }

void injectMessage(const Message& message) { queue.push_back(message); }

void clearMessageQueue() {
    queue.clear();
    controllerSettle = ControllerSettle{};
}

intptr_t defaultWindowProcedure(Window* window, uint32_t message, uint64_t, int64_t) {
    if (message == kMsgClose) destroyWindow(window);
    return 0;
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
