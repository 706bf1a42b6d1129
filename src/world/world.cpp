// The world before physics exists: no objects, a camera with nothing to follow.
#include "world/world.h"

namespace world {

WorldObject* playerObject = nullptr;

Status initPhysics() { return kStatusOk; }
void startScene() {}
size_t worldObjectCount() { return 0; }
void resetAllObjects() {}
WorldObject* cameraTarget() { return nullptr; }
void attachCamera(WorldObject*, float, float, float, bool) {}
void detachCamera() {}

}  // namespace world
