// The physics debug drawer: every line Bullet describes becomes one upload and one draw.
#include "world/world_internal.h"

namespace world {

DebugLineSink debugLineSink = nullptr;

void DXDebugDrawer::drawLine(const btVector3& from, const btVector3& to, const btVector3& color) {
    drawLine(from, to, color, color);
}

void DXDebugDrawer::drawLine(const btVector3& from, const btVector3& to, const btVector3& fromColor,
                             const btVector3& toColor) {
    if (debugLineSink) {
        debugLineSink(from, to, fromColor, toColor);
        return;
    }
    // The GPU path comes with the draw primitives.
}

}  // namespace world
