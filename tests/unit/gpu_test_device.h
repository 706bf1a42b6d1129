// One offscreen device for every GPU test in the process: a 320 x 240 back buffer with the
// shaders and shared buffers loaded, as start-up leaves them.
#pragma once

#include <cstdint>
#include <vector>

namespace gputest {

constexpr int kWidth = 320, kHeight = 240;

// A process has one device at a time. The Windows test program's Direct3D tests make a small one
// of their own (d3d11_test_device.h): whichever side finds the other's device live releases it and
// makes its own, so the tests run in any order. What a test keeps across tests on a device is
// made again when deviceGeneration has moved on.
enum class DeviceOwner { None, GraphicsTests, Direct3DTests };
extern DeviceOwner deviceOwner;
extern uint64_t deviceGeneration;  // devices made so far
// Releases the live device, whichever side made it, with the fonts and graphics records on it.
void releaseTestDevice();
// Records a device a side has just made.
void claimTestDevice(DeviceOwner owner);

// Sets the screen settings of the device (320 x 240, no vsync), then creates the window, device,
// shader programs and shared buffers unless this device is the live one. False when no OpenGL 3.3
// core context can be had (not tried again).
bool ensureDevice();
// OpenGL contexts that ensureDevice's start-up steps made (the game's order: enumeration, device).
extern uint64_t contextsMadeByStartUp;

struct Pixel {
    int r = 0, g = 0, b = 0, a = 0;
};

struct Image {
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    // Row-major from the top-left pixel.
    Pixel at(int column, int row) const;
    // The pixel holding the screen point (x right, y up, origin at the centre).
    Pixel atScreen(float x, float y) const;
};

// Clears colour (the frame's clear colour) and depth and restores the start-up bindings: depth on,
// solid rasterizer, alpha blending, the colour program.
void beginTestFrame();
// Presents and reads the back buffer back.
Image endTestFrame();

bool isClearColour(const Pixel& p);

}  // namespace gputest
