// The camera before it is built: nothing to follow.
#include "world/world.h"

namespace world {

void startScene() {}
WorldObject* cameraTarget() { return nullptr; }
void attachCamera(WorldObject*, float, float, float, bool) {}
void detachCamera() {}

}  // namespace world
