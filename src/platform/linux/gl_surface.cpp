// OpenGL context creation on SDL windows (EGL on the offscreen driver, GLX or EGL on X11).
#include "platform/linux/gl_surface.h"

#include "platform/linux/window_internal.h"

#include <SDL.h>

namespace platform {

// Ties an SDL window to an OpenGL context and lists the modes of the first display.
// createGlSurface borrows the caller's window or makes a hidden one, and ownsWindow records which,
// so that destroyGlSurface destroys only a window made here. A borrowed SDL window must outlive
// its surface, since making current, swapping and destroying all use the stored handle.
struct GlSurface {
    SDL_Window* sdl = nullptr;
    SDL_GLContext context = nullptr;
    bool ownsWindow = false;
};

GlSurface* createGlSurface(Window* window, std::wstring& error) {
    if (!ensureVideo()) {
        error = L"video could not start";
        return nullptr;
    }
    // Only the context's version: the window's pixel format was fixed when it was created, and
    // asking for another one here fails to make the context current.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);

    auto* surface = new GlSurface;
    if (window) {
        surface->sdl = window->sdl;
    } else {
        surface->sdl = SDL_CreateWindow("probe", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        surface->ownsWindow = true;
    }
    if (!surface->sdl) {
        error = fromUtf8(SDL_GetError());
        delete surface;
        return nullptr;
    }
    surface->context = SDL_GL_CreateContext(surface->sdl);
    if (!surface->context) {
        // The reason is copied before the clean-up, since a further SDL call may replace it.
        error = fromUtf8(SDL_GetError());
        if (surface->ownsWindow) SDL_DestroyWindow(surface->sdl);
        delete surface;
        return nullptr;
    }
    return surface;
}

void destroyGlSurface(GlSurface* surface) {
    if (!surface) return;
    // Leaves the thread with no current context, even if another surface's was current; that one
    // must then be made current again before more drawing.
    SDL_GL_MakeCurrent(surface->sdl, nullptr);
    SDL_GL_DeleteContext(surface->context);
    if (surface->ownsWindow) SDL_DestroyWindow(surface->sdl);
    delete surface;
}

bool makeGlSurfaceCurrent(GlSurface* surface) {
    return surface && SDL_GL_MakeCurrent(surface->sdl, surface->context) == 0;
}

// SDL applies the interval to the current context, so the surface has to be current first.
bool setGlSwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

void swapGlSurface(GlSurface* surface) {
    if (surface) SDL_GL_SwapWindow(surface->sdl);
}

Size glDrawableSize(const GlSurface* surface) {
    Size size;
    if (surface) SDL_GL_GetDrawableSize(surface->sdl, &size.width, &size.height);
    return size;
}

std::vector<DisplayMode> displayModes() {
    std::vector<DisplayMode> modes;
    if (!ensureVideo() || SDL_GetNumVideoDisplays() < 1) return modes;
    const int count = SDL_GetNumDisplayModes(0);
    // SDL gives a negative count on failure, which skips the loop and leaves the list empty.
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
        DisplayMode out;
        out.width = mode.w;
        out.height = mode.h;
        // SDL reports 0 for an unspecified rate; the fraction then keeps its defaults.
        if (mode.refresh_rate > 0) {
            out.refreshNumerator = static_cast<uint32_t>(mode.refresh_rate);
            out.refreshDenominator = 1;
        }
        modes.push_back(out);
    }
    return modes;
}

}  // namespace platform
