// Reading back what was presented, for captures. Without a device there is nothing to read.
#include "graphics/graphics.h"

namespace graphics {

bool readPresentedFrame(std::vector<uint8_t>&, int&, int&) { return false; }
uint32_t drawCallsThisFrame() { return 0; }

}  // namespace graphics
