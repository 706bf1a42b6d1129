// The system's handle of a window, for the Direct3D 11 device's swap chain.
#pragma once

#include <windows.h>

namespace platform {

struct Window;

// Null for a null window.
HWND nativeWindow(const Window* window);

}  // namespace platform
