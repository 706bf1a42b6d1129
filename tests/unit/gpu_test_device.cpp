/*
 * Keeps one graphics device alive across tests and turns what they draw into pixels they can
 * check. ensureDevice sets the screen settings, returns early if its own device is live, and
 * otherwise releases the other side's and starts up afresh. A test then calls beginTestFrame,
 * draws, and gets an Image from endTestFrame. The owner and generation variables are shared with
 * the Direct3D tests.
 */
#include "gpu_test_device.h"

#include "core/game_state.h"
#include "core/paths.h"
#include "core/settings.h"
#include "graphics/graphics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gputest {

uint64_t contextsMadeByStartUp = 0;
DeviceOwner deviceOwner = DeviceOwner::None;
uint64_t deviceGeneration = 0;

void releaseTestDevice() {
    graphics::releaseFonts();
    graphics::releaseGraphics();                    // the graphics tests' device
    // Checked after releaseGraphics, so this acts only on a device that is still there.
    if (gpu::device.created) gpu::releaseDevice();  // the Direct3D tests' own
    deviceOwner = DeviceOwner::None;
}

void claimTestDevice(DeviceOwner owner) {
    deviceOwner = owner;
    ++deviceGeneration;
}

bool ensureDevice() {
    static bool failedOnce = false;
    // The screen the device is made for; another test may have loaded or cleared the settings.
    core::settings.resolutionX = kWidth;
    core::settings.resolutionY = kHeight;
    // Cast before dividing: 320 / 240 in integers would give 1.
    core::settings.aspectRatio = float(kWidth) / float(kHeight);
    core::settings.vsync = false;
    if (deviceOwner == DeviceOwner::GraphicsTests) return true;
    if (failedOnce) return false;
    // Set before the attempt and cleared only on success, so every early return below leaves it
    // set.
    failedOnce = true;
    releaseTestDevice();
    platform::preferHeadlessVideo();
    platform::setMessageBoxesSuppressed(true);
    core::baseFolder = platform::fromUtf8(BRIMVALE_BUILD_DIR);
    // Static, so a device made again later reuses the same window.
    static platform::Window* const window =
        platform::createWindow({L"Brimvale GPU tests", 0, 0, kWidth, kHeight, false, nullptr});
    core::mainWindow = window;
    if (!core::mainWindow) return false;
    const uint64_t contextsBefore = gpu::counters.contextsCreated;
    if (failed(graphics::enumerateHardware()) || failed(graphics::initDirect3D())) return false;
    contextsMadeByStartUp = gpu::counters.contextsCreated - contextsBefore;
    if (failed(graphics::loadShaders()) || failed(graphics::loadStartingGraphics())) return false;
    failedOnce = false;
    claimTestDevice(DeviceOwner::GraphicsTests);
    return true;
}

Pixel Image::at(int column, int row) const {
    // No real pixel holds -1, so a point outside the image matches no colour.
    if (column < 0 || row < 0 || column >= width || row >= height) return {-1, -1, -1, -1};
    const uint8_t* p = rgba.data() + (size_t(row) * size_t(width) + size_t(column)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

Pixel Image::atScreen(float x, float y) const {
    // Floor, not truncation, keeps points just off the left or top edge outside: column -0.5
    // becomes -1, not 0. The point (0.5, 0.5) is column 160, row 119.
    return at(int(std::floor(x + width / 2.0f)), int(std::floor(height / 2.0f - y)));
}

void beginTestFrame() {
    using namespace graphics;
    const float clear[4] = {0.0f, 0.2f, 0.4f, 0.0f};
    gpu::clearRenderTarget(renderTargetView, clear);
    gpu::clearDepth(depthStencilView, 1.0f);
    gpu::setIndexBuffer(&sharedIndexBuffer, gpu::Format::R32Uint, 0);
    gpu::setConstantBuffer(gpu::ShaderStage::Vertex, 0, &drawConstantBuffer);
    gpu::setDepthStencilState(&depthOnState, 1);
    gpu::setRasterizerState(&solidRasterizerState);
    gpu::setBlendState(&alphaBlendState, nullptr, 0xFFFFFFFFu);
    core::sceneWorld = core::identityWorld;
    bindShaderProgram(colorProgram);
}

Image endTestFrame() {
    // Must come before the present whose image is to be read.
    gpu::keepNextPresentedImage();
    gpu::present(0);
    Image image;
    // False also when any OpenGL call of the frame raised an error.
    if (!gpu::readBackBuffer(image.rgba, image.width, image.height)) ADD_FAILURE() << "read-back failed";
    return image;
}

// The clear colour in bytes: 0.2 x 255 = 51 and 0.4 x 255 = 102. Alpha is not compared.
bool isClearColour(const Pixel& p) { return p.r == 0 && p.g == 51 && p.b == 102; }

}  // namespace gputest
