// The world before physics exists: no objects, a camera with nothing to follow.
#include "world/world.h"

#include "model/model.h"

namespace world {

WorldObject* playerObject = nullptr;

namespace {
// The player's model until the player character record holds it.
model::Model stubPlayerModel;
}  // namespace

Status initPhysics() { return kStatusOk; }
void startScene() { model::loadPlayerModel(stubPlayerModel); }
size_t worldObjectCount() { return 0; }
void resetAllObjects() {}
WorldObject* cameraTarget() { return nullptr; }
void attachCamera(WorldObject*, float, float, float, bool) {}
void detachCamera() {}

}  // namespace world
