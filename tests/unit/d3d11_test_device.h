// The Direct3D 11 device of the Windows test program's own Direct3D tests: a small swap chain on
// a window. Windows only.
#pragma once

#include "gpu_test_device.h"
#include "graphics/gpu/gpu.h"
#include "platform/platform.h"

namespace d3d11test {

constexpr int kWidth = 64, kHeight = 48;

// Creates the window on first use and the device unless it is the live one (releasing the
// graphics tests' device when that is); false when either cannot be made.
inline bool ensureDevice() {
    using gputest::DeviceOwner;
    if (gputest::deviceOwner == DeviceOwner::Direct3DTests) return true;
    static platform::Window* const window = [] {
        platform::WindowDesc desc;
        desc.title = L"Brimvale GPU test";
        desc.width = 200, desc.height = 160;
        return platform::createWindow(desc);
    }();
    if (!window) return false;
    gputest::releaseTestDevice();
    gpu::SwapChainDesc swap;
    swap.width = kWidth, swap.height = kHeight;
    swap.outputWindow = window;
    if (failed(gpu::createDeviceAndSwapChain(swap))) return false;
    gputest::claimTestDevice(DeviceOwner::Direct3DTests);
    return true;
}

}  // namespace d3d11test
