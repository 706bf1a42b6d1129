// One Direct3D 11 device for every test in the Windows test program: a small swap chain on a
// window. Windows only.
#pragma once

#include "graphics/gpu/gpu.h"
#include "platform/platform.h"

namespace d3d11test {

constexpr int kWidth = 64, kHeight = 48;

// Creates the window and the device on first use; false when either cannot be made.
inline bool ensureDevice() {
    static const bool ready = [] {
        platform::WindowDesc desc;
        desc.title = L"Brimvale GPU test";
        desc.width = 200, desc.height = 160;
        platform::Window* window = platform::createWindow(desc);
        if (!window) return false;
        gpu::SwapChainDesc swap;
        swap.width = kWidth, swap.height = kHeight;
        swap.outputWindow = window;
        return succeeded(gpu::createDeviceAndSwapChain(swap));
    }();
    return ready;
}

}  // namespace d3d11test
