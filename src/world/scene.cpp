// The scene start and the moving platforms: the level's objects after the ground and the player,
// the player's model, the camera behind the player; three kinematic platforms driven by one clock.
#include "core/settings.h"
#include "model/model.h"
#include "world/map.h"
#include "world/world_internal.h"

#include <cmath>

namespace world {

double platformTime = 0.0;

namespace {

struct LevelObject {
    int32_t kind;
    core::Float3 halfExtents;
    float mass;
    btVector3 origin;
};

// Indices 2 to 9 of worldObjects.
const LevelObject kLevel[] = {
    {StaticCcd, {0.3f, 2.0f, 5.0f}, 0.0f, btVector3(-3, 1, -1)},      // wall
    {Kinematic, {0.45f, 0.15f, 0.45f}, 0.0f, btVector3(0, 0.5f, 0)},  // turning platform
    {Kinematic, {0.45f, 0.15f, 0.45f}, 0.0f, btVector3(3, 1, 0)},     // sliding platform
    {Kinematic, {0.45f, 0.15f, 0.45f}, 0.0f, btVector3(3, 2, 2)},     // lifting platform
    {Dynamic, {0.3f, 0.3f, 0.3f}, 10.0f, btVector3(0, 6, 0)},         // falling boxes
    {Dynamic, {0.3f, 0.3f, 0.3f}, 10.0f, btVector3(0, 40, 0)},
    {Dynamic, {0.3f, 0.3f, 0.3f}, 10.0f, btVector3(0, 80, 0)},
    {Dynamic, {0.3f, 0.3f, 0.3f}, 10.0f, btVector3(3, 4, 2)},  // dropped onto the lifting platform
};

constexpr size_t kTurningPlatform = 3, kSlidingPlatform = 4, kLiftingPlatform = 5;
constexpr double kPi = 3.14159265358979323846;

}  // namespace

void startScene() {
    if (!core::settings.map.empty() && startWithMap(core::settings.map)) return;
    const btVector3 noInertia(0, 0, 0);
    for (const LevelObject& o : kLevel) {
        // Static and kinematic objects get no inertia; dynamic ones theirs from the shape.
        const bool dynamic = o.kind == Dynamic;
        appendWorldObject(o.kind, Box, o.mass, o.halfExtents, o.origin, dynamic ? nullptr : &noInertia);
    }
    levelObjectCount = worldObjects.size();
    model::loadPlayerModel(model::playerModel, playerObject ? 2 * playerObject->dimensions.y : 0.6f);
    attachCamera(playerObject, 0.0f, 0.26f, 0.0f, true);
}

void updatePlatforms(double dt) {
    if (mapLoaded()) {
        updateMapMotions(dt);
        return;
    }
    if (worldObjects.size() <= kLiftingPlatform) return;
    platformTime += dt * kPi / 2;
    if (platformTime >= 2 * kPi) platformTime = 0.0;
    const float a = static_cast<float>(platformTime);
    const float s = std::sin(a), c = std::cos(a);

    graphics::Matrix turning = core::translation(0, 0.5f, 0);
    turning.m[0] = c, turning.m[2] = -s;
    turning.m[8] = s, turning.m[10] = c;
    setWorldMatrix(*worldObjects[kTurningPlatform], turning);
    setWorldMatrix(*worldObjects[kSlidingPlatform], core::translation(3, 1, s));
    setWorldMatrix(*worldObjects[kLiftingPlatform], core::translation(3, 1 - 0.5f * s, 2));
}

}  // namespace world
