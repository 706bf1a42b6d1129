// Reading back what was presented, for captures. Without a device there is nothing to read.
#include "graphics/graphics.h"

namespace graphics {

void keepNextPresentedFrame() { gpu::keepNextPresentedImage(); }

bool readPresentedFrame(std::vector<uint8_t>& rgba, int& width, int& height) {
    if (!d3dDevice || gpu::counters.presents == 0) return false;
    return gpu::readBackBuffer(rgba, width, height);
}

// A frame begins with the clear of the back buffer.
uint32_t drawCallsThisFrame() { return static_cast<uint32_t>(gpu::counters.draws - gpu::counters.drawsAtLastClear); }
uint32_t uploadsThisFrame() { return static_cast<uint32_t>(gpu::counters.uploads - gpu::counters.uploadsAtLastClear); }

}  // namespace graphics
