// The message queue: SDL events become messages with Windows ids and virtual-key codes.
#include "platform/window_internal.h"

#include <SDL.h>

#include <csignal>
#include <deque>

namespace platform {
namespace {

// Turns SDL events into messages and hands them out in order. When the queue is empty, peekMessage
// calls pumpDeviceEvents, which first converts a noted termination signal into a close message and
// then drains SDL through translateEvent. The caller passes what it takes to dispatchMessage,
// which runs the window's procedure. The queue has no lock and belongs to the pumping thread; the
// signal handler touches nothing but a flag.
std::deque<Message> queue;
volatile std::sig_atomic_t terminationRequested = 0;
Window* signalTarget = nullptr;

// A handler can interrupt the program anywhere, even inside an allocation, so it must not push
// into the queue. Several signals before one pump merge into a single close.
void onTerminationSignal(int) { terminationRequested = 1; }

void postRawKeyboard(Window* window, uint16_t vk, bool down) {
    Message m;
    m.window = window;
    m.id = kMsgInput;
    m.raw.type = RawInputType::Keyboard;
    m.raw.keyboard.virtualKey = vk;
    m.raw.keyboard.message = down ? kMsgKeyDown : kMsgKeyUp;
    m.raw.keyboard.flags = down ? 0 : 1;
    queue.push_back(m);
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

uint16_t mouseButtonFlag(uint8_t button, bool down) {
    switch (button) {
    case SDL_BUTTON_LEFT: return down ? kMouseLeftDown : kMouseLeftUp;
    case SDL_BUTTON_RIGHT: return down ? kMouseRightDown : kMouseRightUp;
    case SDL_BUTTON_MIDDLE: return down ? kMouseMiddleDown : kMouseMiddleUp;
    // Side buttons give 0, which translateEvent takes as nothing to post.
    default: return 0;
    }
}

// Splits UTF-8 text into one character message per code point.
void postCharacters(Window* window, const char* utf8) {
    // wchar_t is 32 bits wide on Linux, so a character beyond U+FFFF still makes one message. The
    // lParam of 1 is a repeat count.
    for (wchar_t c : fromUtf8(utf8)) postMessage(window, kMsgChar, static_cast<uint64_t>(c), 1);
}

// Input with an unknown window id goes to the first window; the result is null only when no window
// exists.
Window* eventWindow(uint32_t sdlId) {
    Window* w = findWindow(sdlId);
    return w ? w : firstWindow();
}

void translateEvent(const SDL_Event& e) {
    switch (e.type) {
    case SDL_WINDOWEVENT:
        // No fallback here: a close for an unknown id is dropped rather than closing the first
        // window.
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            if (Window* w = findWindow(e.window.windowID)) postMessage(w, kMsgClose);
        break;
    case SDL_QUIT:
        // SDL can send this after the close event of the last window. If the first close destroyed
        // the window, destroyWindow ignores the second.
        if (Window* w = firstWindow()) postMessage(w, kMsgClose);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const bool down = e.type == SDL_KEYDOWN;
        const uint16_t vk = virtualKeyFromScancode(e.key.keysym.scancode);
        if (vk == 0) break;
        Window* w = eventWindow(e.key.windowID);
        // The raw record goes first, so a reader of kMsgInput sees the key before kMsgKeyDown or
        // kMsgKeyUp arrives.
        postRawKeyboard(w, vk, down);
        // lParam bit 30: the key was already down (auto-repeat); bit 31: released.
        const int64_t lParam = 1 | (e.key.repeat ? (int64_t{1} << 30) : 0) | (down ? 0 : (int64_t{3} << 30));
        postMessage(w, down ? kMsgKeyDown : kMsgKeyUp, vk, lParam);
        break;
    }
    case SDL_TEXTINPUT:
        postCharacters(eventWindow(e.text.windowID), e.text.text);
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.xrel != 0 || e.motion.yrel != 0)
            postRawMouse(eventWindow(e.motion.windowID), 0, 0, e.motion.xrel, e.motion.yrel);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (uint16_t flag = mouseButtonFlag(e.button.button, e.type == SDL_MOUSEBUTTONDOWN))
            postRawMouse(eventWindow(e.button.windowID), flag, 0, 0, 0);
        break;
    case SDL_MOUSEWHEEL: {
        // SDL negates the values of a flipped wheel, and this undoes it: y = -2 while flipped
        // becomes 2 notches, a wheel delta of 240.
        int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (notches != 0)
            postRawMouse(eventWindow(e.wheel.windowID), kMouseWheel, static_cast<int16_t>(notches * kWheelDelta), 0, 0);
        break;
    }
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION: {
        Message m;
        // Controller events name no window, so the record goes to the first one. It says only that
        // something changed; the state itself comes from readController.
        m.window = firstWindow();
        m.id = kMsgInput;
        m.raw.type = RawInputType::Hid;
        queue.push_back(m);
        break;
    }
    default:
        break;
    }
}

void pumpDeviceEvents() {
    if (terminationRequested) {
        // Cleared before posting, so a signal that arrives from here on is kept for the next pump.
        terminationRequested = 0;
        if (signalTarget && !signalTarget->destroyed) postMessage(signalTarget, kMsgClose);
    }
    // Checked after the signal, so a termination request is handled even while SDL's events are
    // not running.
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) translateEvent(e);
}

}  // namespace

bool peekMessage(Message& out) {
    if (queue.empty()) pumpDeviceEvents();
    if (queue.empty()) return false;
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

void injectMessage(const Message& message) { queue.push_back(message); }

// Events still waiting in SDL and a noted signal are untouched; the next pump delivers them.
void clearMessageQueue() { queue.clear(); }

intptr_t defaultWindowProcedure(Window* window, uint32_t message, uint64_t, int64_t) {
    if (message == kMsgClose) destroyWindow(window);
    return 0;
}

void installTerminationSignals(Window* mainWindow) {
    // Set before the handlers go in, so the flag is never raised by them without its target in
    // place.
    signalTarget = mainWindow;
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace platform
