// Graphics start-up and shutdown steps that have no implementation behind them yet: each succeeds
// without doing or logging anything.
#include "graphics/graphics.h"

namespace graphics {

Status loadFonts() { return kStatusOk; }
void releaseFonts() {}

}  // namespace graphics
