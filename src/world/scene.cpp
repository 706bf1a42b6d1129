// The scene start: the level's objects, the player's model, the camera behind the player.
#include "world/world_internal.h"

namespace world {

void startScene() {
    // Level objects and the character model come with the scene and model loading.
    attachCamera(playerObject, 0.0f, 0.26f, 0.0f, true);
}

}  // namespace world
