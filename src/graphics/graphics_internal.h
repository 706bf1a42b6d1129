// Graphics internals that tests reach directly.
#pragma once

#include "graphics/graphics.h"
#include "platform/platform.h"

#include <vector>

namespace graphics {

// Logs the refresh rate of every mode of the desktop's size (integer hertz, continuing the open
// log line) and keeps the last one's fraction in hardwareInfo.
void logDesktopRefreshRates(const std::vector<platform::DisplayMode>& modes, platform::Size desktop);

// Makes whiteTexture and meshSampler (from the settings) and binds them for the pixel stage;
// reported (lastStatus set) on failure.
Status loadMeshTextureDefaults();

}  // namespace graphics
