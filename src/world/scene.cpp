// The scene start: the level's objects, the player's model, the camera behind the player.
#include "model/model.h"
#include "world/world_internal.h"

namespace world {

void startScene() {
    // The level's objects come with the scene issue.
    model::loadPlayerModel(model::playerModel);
    attachCamera(playerObject, 0.0f, 0.26f, 0.0f, true);
}

}  // namespace world
