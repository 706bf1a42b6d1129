// The OpenGL surface of a window: an OpenGL 3.3 core context on an SDL window, its swap interval
// and buffer swaps. OpenGL itself is called only from src/graphics/gpu/opengl/; this file only
// creates and presents the context.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct GlSurface;

// Creates an OpenGL 3.3 core context on the window and makes it current. With a null window the
// surface gets a hidden 1 x 1 window of its own (a probe for adapter queries). nullptr on failure,
// with the reason in error.
GlSurface* createGlSurface(Window* window, std::wstring& error);
// Deletes the context (and the probe window, if the surface owns one).
void destroyGlSurface(GlSurface* surface);
bool makeGlSurfaceCurrent(GlSurface* surface);
// 1: wait for the vertical blank; 0: never wait. False when the driver refuses.
bool setGlSwapInterval(int interval);
void swapGlSurface(GlSurface* surface);
// Size of the window's default framebuffer in pixels.
Size glDrawableSize(const GlSurface* surface);

}  // namespace platform
