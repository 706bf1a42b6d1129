// Per-frame world, marker and pause passes.
#include "graphics/graphics.h"

namespace graphics {

void drawWorldPass() {}
void drawMarkerPass() {}
void drawPauseScreen() {}

}  // namespace graphics
