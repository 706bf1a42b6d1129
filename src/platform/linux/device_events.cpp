// Synthetic device events, pushed into SDL's queue so that they are translated like real ones.
#include "platform/linux/window_internal.h"

#include <SDL.h>

#include <cstring>

namespace platform {
namespace {

uint32_t mainWindowId() {
    Window* main = firstWindow();
    return main ? main->sdlId : 0;
}

// SDL's queue holds 65,535 events. When it is full, what it holds moves on into the message
// queue (in order, as the next pump would take it) to make room, so that no event is dropped.
// False only when the event still could not be queued.
bool push(SDL_Event& e) {
    if (!ensureVideo()) return false;
    if (SDL_PushEvent(&e) == 1) return true;
    drainDeviceEvents();
    return SDL_PushEvent(&e) == 1;
}

}  // namespace

bool hasPhysicalKey(uint16_t virtualKey) { return scancodeFromVirtualKey(virtualKey) != 0; }

bool injectKey(uint16_t virtualKey, bool down, bool repeat) {
    const int scancode = scancodeFromVirtualKey(virtualKey);
    if (scancode == 0) return false;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = mainWindowId();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
    return push(e);
}

bool injectText(const std::wstring& text) {
    bool queued = true;
    for (wchar_t c : text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = mainWindowId();
        const std::string utf8 = toUtf8(std::wstring(1, c));
        std::strncpy(e.text.text, utf8.c_str(), sizeof(e.text.text) - 1);
        queued = push(e) && queued;
    }
    return queued;
}

bool injectMouseMotion(int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = mainWindowId();
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    return push(e);
}

bool injectMouseButton(MouseButton button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = mainWindowId();
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.button = button == MouseButton::Left     ? SDL_BUTTON_LEFT
                      : button == MouseButton::Middle ? SDL_BUTTON_MIDDLE
                                                      : SDL_BUTTON_RIGHT;
    return push(e);
}

bool injectMouseWheel(int notches) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = mainWindowId();
    e.wheel.y = notches;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return push(e);
}

bool injectWindowClose() {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = mainWindowId();
    return push(e);
}

}  // namespace platform
