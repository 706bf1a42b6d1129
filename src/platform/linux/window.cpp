// The window over SDL2: creation, visibility, focus, full-screen, cursor.
#include "platform/linux/window_internal.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace platform {
namespace {

struct VideoState {
    bool attempted = false;
    bool ready = false;
    std::vector<std::unique_ptr<Window>> windows;  // kept until the process ends
};
VideoState video;

bool driverIsHeadless(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

}  // namespace

bool ensureVideo() {
    if (video.attempted) return video.ready;
    video.attempted = true;
    // Termination signals are ours (installTerminationSignals), not SDL's.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) {
        video.ready = true;
        return true;
    }
    const std::string reason = SDL_GetError();
    // No display and no driver asked for: run offscreen rather than not at all.
    if (!SDL_getenv("SDL_VIDEODRIVER")) {
        SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) {
            printError(L"No display (" + fromUtf8(reason) + L"): running offscreen.");
            video.ready = true;
            return true;
        }
    }
    printError(L"Video could not start: " + fromUtf8(SDL_GetError()));
    return false;
}

bool isHeadless() {
    if (!ensureVideo()) return true;
    return driverIsHeadless(SDL_GetCurrentVideoDriver());
}

Size desktopSize() {
    SDL_DisplayMode mode{};
    if (isHeadless() || SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) return {1280, 720};
    return {mode.w, mode.h};
}

Window* findWindow(uint32_t sdlId) {
    for (auto& w : video.windows)
        if (w->sdlId == sdlId) return w.get();
    return nullptr;
}

Window* firstWindow() { return video.windows.empty() ? nullptr : video.windows.front().get(); }

WindowProcedure procedureOf(const Window* window) { return window ? window->procedure : nullptr; }

Window* createWindow(const WindowDesc& desc) {
    if (!ensureVideo()) return nullptr;
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL;
    if (desc.borderless) flags |= SDL_WINDOW_BORDERLESS;
    // The window's own framebuffer is drawn into directly when it has the back buffer's size: it
    // needs a depth buffer as precise as the 32-bit float one of the off-screen path over 0.5..1.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* sdl = SDL_CreateWindow(toUtf8(desc.title).c_str(), desc.x, desc.y, desc.width > 0 ? desc.width : 1,
                                       desc.height > 0 ? desc.height : 1, flags);
    if (!sdl) {
        printError(L"Window creation failed: " + fromUtf8(SDL_GetError()));
        return nullptr;
    }
    auto window = std::make_unique<Window>();
    window->sdl = sdl;
    window->sdlId = SDL_GetWindowID(sdl);
    window->procedure = desc.procedure;
    video.windows.push_back(std::move(window));
    return video.windows.back().get();
}

void showWindow(Window* window, int showCommand) {
    if (!window || window->destroyed) return;
    if (showCommand == 0) SDL_HideWindow(window->sdl);
    else SDL_ShowWindow(window->sdl);
}

void destroyWindow(Window* window) {
    if (!window || window->destroyed) return;
    window->destroyed = true;
    if (window->procedure) window->procedure(window, kMsgDestroy, 0, 0);
    SDL_HideWindow(window->sdl);
}

bool isWindowDestroyed(const Window* window) { return !window || window->destroyed; }

void preferHeadlessVideo() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }

void endVideo() {
    if (!video.ready) return;
#if defined(__SANITIZE_ADDRESS__)
    // Closing video unloads the GL driver, and LeakSanitizer would then report the driver's
    // allocations, whose only pointers lived in the unloaded code's data. The exit frees it all.
    return;
#endif
    for (auto& window : video.windows) {
        window->destroyed = true;
        window->sdl = nullptr;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    video.ready = false;
    video.attempted = false;
}

Window* focusedWindow() {
    if (!video.ready) return nullptr;
    SDL_Window* focus = SDL_GetKeyboardFocus();
    if (focus) return findWindow(SDL_GetWindowID(focus));
    // Offscreen windows never get focus from a window manager; the only window is the active one.
    if (isHeadless()) {
        Window* main = firstWindow();
        return main && !main->destroyed ? main : nullptr;
    }
    return nullptr;
}

Size clientSize(const Window* window) {
    Size size;
    if (window && window->sdl) SDL_GetWindowSize(window->sdl, &size.width, &size.height);
    return size;
}

bool setFullscreen(Window* window, bool on) {
    if (!window || !window->sdl) return false;
    return SDL_SetWindowFullscreen(window->sdl, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

void showCursor(bool show) {
    if (!video.ready) return;
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void clipCursor(const Rect* rect) {
    Window* main = firstWindow();
    if (!main || !main->sdl) return;
    if (!rect) {
        SDL_SetWindowMouseRect(main->sdl, nullptr);
        SDL_SetWindowGrab(main->sdl, SDL_FALSE);
        return;
    }
    // The rectangle is in screen coordinates; SDL wants it relative to the window.
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(main->sdl, &wx, &wy);
    const RelativeArea a = windowRelativeArea(*rect, wx, wy);
    const SDL_Rect area{a.x, a.y, a.width, a.height};
    SDL_SetWindowMouseRect(main->sdl, &area);
}

RelativeArea windowRelativeArea(const Rect& rect, int windowX, int windowY) {
    auto clamp = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); };
    return {clamp(int64_t(rect.left) - windowX), clamp(int64_t(rect.top) - windowY),
            clamp(std::max<int64_t>(0, int64_t(rect.right) - rect.left)),
            clamp(std::max<int64_t>(0, int64_t(rect.bottom) - rect.top))};
}

}  // namespace platform
