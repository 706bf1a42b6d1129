// Graphics start-up and shutdown steps that have no device behind them yet: each succeeds
// without doing or logging anything.
#include "graphics/graphics.h"

namespace graphics {

Status enumerateHardware() { return kStatusOk; }
Status initDirect3D() { return kStatusOk; }
Status loadShaders() { return kStatusOk; }
Status loadFonts() { return kStatusOk; }
Status loadStartingGraphics() { return kStatusOk; }
void releaseGraphics() {}
void releaseFonts() {}

}  // namespace graphics
