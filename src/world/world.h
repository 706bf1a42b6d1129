// World and physics: the Bullet world, world objects, player, scene and camera.
#pragma once

#include "platform/status.h"

#include <cstddef>

namespace world {

struct WorldObject;

extern WorldObject* playerObject;

// Start-up step "Initializing physics...".
Status initPhysics();
// The scene start between start-up and the first frame: level objects, the player's model,
// the camera on the player. Reports nothing.
void startScene();
size_t worldObjectCount();
// Every world object back to its start transform, at rest.
void resetAllObjects();

// The camera rig's target (nullptr when the camera is free).
WorldObject* cameraTarget();
void attachCamera(WorldObject* target, float offsetX, float offsetY, float offsetZ, bool adjustDistance);
void detachCamera();

}  // namespace world
