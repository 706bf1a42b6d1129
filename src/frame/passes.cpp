// Per-frame world, marker and pause passes.
#include "frame/frame.h"
#include "graphics/graphics.h"

namespace frame {

void drawWorldPass() {}
void drawMarkerPass() {}
void drawPauseScreen() {}

}  // namespace frame
