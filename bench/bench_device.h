// The offscreen device the GPU benchmarks draw on: a 1280 x 720 back buffer with the start-up
// steps they need already run.
#pragma once

#include "core/game_state.h"
#include "core/paths.h"
#include "core/settings.h"
#include "graphics/graphics.h"
#include "platform/platform.h"

#include <cstdlib>

namespace bench {

constexpr int kWidth = 1280, kHeight = 720;

// Window and device, then the given start-up steps in order. False when any of them fails.
template <typename... Steps>
bool startDevice(const wchar_t* title, Steps... steps) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    platform::setMessageBoxesSuppressed(true);
    core::resolveModulePaths();
    // Frame times count finished frames, not only their submission.
    gpu::finishEveryPresent = true;
    core::settings.resolutionX = kWidth;
    core::settings.resolutionY = kHeight;
    core::settings.aspectRatio = float(kWidth) / float(kHeight);
    // Text and overlay coordinates run from the screen centre.
    core::settings.screenLeft = -kWidth / 2.0f;
    core::settings.screenRight = kWidth / 2.0f;
    core::settings.screenTop = -kHeight / 2.0f;
    core::settings.screenBottom = kHeight / 2.0f;
    core::mainWindow = platform::createWindow({title, 0, 0, kWidth, kHeight, false, nullptr});
    if (!core::mainWindow) return false;
    return (succeeded(steps()) && ...);
}

}  // namespace bench
