// The device the font wrapper's own tests draw on, and one frame read back: the offscreen OpenGL
// test device on Linux, the Direct3D 11 one on Windows.
#pragma once

#include "graphics/gpu/gpu.h"

#ifdef _WIN32
#include "d3d11_test_device.h"
#else
#include "gpu_test_device.h"
#endif

#include <cstdint>
#include <vector>

namespace fonttest {

struct Frame {
    std::vector<uint8_t> rgba;  // top row first
    int width = 0, height = 0;
    const uint8_t* at(int column, int row) const { return &rgba[(size_t(row) * width + column) * 4]; }
};

#ifdef _WIN32
inline bool ensureDevice() { return d3d11test::ensureDevice(); }

// Clears the back buffer to one colour over the whole target.
inline void beginFrame() {
    gpu::setViewport({0, 0, float(d3d11test::kWidth), float(d3d11test::kHeight), 0, 1});
    gpu::RenderTargetView target;
    gpu::createBackBufferView(target);
    gpu::setRenderTarget(&target, nullptr);
    const float clear[4] = {0.0f, 0.2f, 0.4f, 1.0f};
    gpu::clearRenderTarget(target, clear);
}
#else
inline bool ensureDevice() { return gputest::ensureDevice(); }
inline void beginFrame() { gputest::beginTestFrame(); }
#endif

// Presents and reads the frame back.
inline Frame endFrame() {
    Frame frame;
    gpu::keepNextPresentedImage();
    gpu::present(0);
    gpu::readBackBuffer(frame.rgba, frame.width, frame.height);
    return frame;
}

}  // namespace fonttest
