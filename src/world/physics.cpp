// The physics world: built once at start-up with the ground and the player, stepped once per
// frame in fixed internal steps.
#include "core/game_state.h"
#include "core/log.h"
#include "world/map.h"
#include "world/world_internal.h"

#include <cassert>

namespace world {

btDiscreteDynamicsWorld* dynamicsWorld = nullptr;
PhysicsParts physicsParts;
PhysicsTuning physicsTuning;
uint64_t internalStepCount = 0;
WorldObject* playerObject = nullptr;

namespace {

void buildWorld() {
    PhysicsParts& p = physicsParts;
    useZeroedBulletMemory();
    // Bullet's defaults: no external pools, pool sizes 4096, EPA on.
    const btDefaultCollisionConstructionInfo info;
    p.configuration = makeBullet<btDefaultCollisionConfiguration>(info);
    p.dispatcher = makeBullet<TrackedDispatcher>(p.configuration);
    p.broadphase = makeBullet<btDbvtBroadphase>(nullptr);
    p.solver = makeBullet<btSequentialImpulseConstraintSolver>();
    auto* drawer = makeBullet<DXDebugDrawer>();
    p.debugDrawer = drawer;
    drawer->setDebugMode(btIDebugDraw::DBG_DrawWireframe);
    dynamicsWorld = makeBullet<SteppedWorld>(p.dispatcher, p.broadphase, p.solver, p.configuration);
    dynamicsWorld->setGravity(btVector3(0, physicsTuning.gravity, 0));
    dynamicsWorld->setDebugDrawer(drawer);
    dynamicsWorld->setInternalTickCallback(collectContacts, nullptr, false);
    // Sleeping and static bodies keep their broad-phase bounds through a step (thousands of
    // resting boxes cost nothing there): whatever moves one outside a step calls refreshBounds.
    dynamicsWorld->setForceUpdateAllAabbs(false);
}

}  // namespace

Status initPhysics() {
    core::writeLog(core::LogPlain, true, L"Initializing physics...");
    try {
        buildWorld();
        // The ground's surface is y = 0: origin one below, plane constant 1.
        const btVector3 noInertia(0, 0, 0);
        if (!appendWorldObject(Static, Plane, 0.0f, {0, 1, 0}, btVector3(0, -1, 0), &noInertia)) throw std::bad_alloc();
        // The player: a cylinder 0.2 m wide and 0.6 m tall.
        if (!appendWorldObject(Character, Cylinder, 100.0f, {0.1f, 0.3f, 0.1f}, btVector3(1.0f, 0.3f, -1.0f), nullptr))
            throw std::bad_alloc();
        registerObjectKind(L"test", spawnBuiltinObject);
        registerObjectKind(L"cube", spawnBuiltinObject);
        console::registerConsoleCommand(L"spawn", spawnCommand, L"spawn ID [QUANTITY [X Y Z]]",
                                        L"creates objects of a kind (test, cube) at the player or at X Y Z");
        console::registerConsoleCommand(L"remove", removeCommand, L"remove [N | KIND | all]",
                                        L"takes spawned objects away: the selected one, object N, every one of a "
                                        L"kind, or all");
        console::registerConsoleCommand(L"save", saveCommand, L"save NAME",
                                        L"writes the simulated state to Saves/NAME.json");
        console::registerConsoleCommand(L"load", loadCommand, L"load NAME",
                                        L"puts back the state of Saves/NAME.json; a broken file changes nothing");
        console::registerConsoleCommand(L"loadmap", loadmapCommand, L"loadmap [NAME]",
                                        L"replaces the world's objects with Maps/NAME.json's; alone, lists the maps");
        console::registerCompletion(L"load", saveNames);
        console::registerCompletion(L"loadmap", mapNames);
        console::registerCompletion(L"spawn", kindWords);
        console::registerCompletion(L"remove", removeWords);
        registerWorldVariables();
    } catch (const std::bad_alloc&) {
        // Without a world, a ground and a player there is nothing to play: a start-up failure
        // (the start-up sequence logs the code), not a world that crashes on the first frame.
        destroyPhysics();
        return kStatusOutOfMemory;
    }
    assert(worldObjects.size() >= 2 && "the world starts with the ground and the player");
    playerObject = worldObjects[1];
    levelObjectCount = worldObjects.size();
    core::debugToggles.selectedObjectIndex = static_cast<int32_t>(worldObjects.size()) - 1;
    core::writeLog(core::LogSuccess, false, L" done!\n");
    return kStatusOk;
}

btScalar steppedSeconds(double frameSeconds) {
    if (!dynamicsWorld) return 0;
    const PhysicsTuning& t = physicsTuning;
    // Bullet's own reckoning, in its precision.
    const btScalar due = static_cast<const SteppedWorld*>(dynamicsWorld)->unsteppedTime() + btScalar(frameSeconds);
    if (t.maxSubSteps <= 0 || due < t.fixedStep) return 0;
    return t.fixedStep * btScalar(std::min(int(due / t.fixedStep), int(t.maxSubSteps)));
}

void stepPhysics(double frameSeconds) {
    if (!dynamicsWorld) return;
    const PhysicsTuning& t = physicsTuning;
    dynamicsWorld->stepSimulation(static_cast<btScalar>(frameSeconds), t.maxSubSteps, t.fixedStep);
}

void applyGravity() {
    if (!dynamicsWorld) return;
    dynamicsWorld->setGravity(btVector3(0, physicsTuning.gravity, 0));
    // Sleeping bodies would not notice.
    for (WorldObject* object : worldObjects) object->body->activate();
    bodiesChanged();
}

void bodiesChanged() {
    if (dynamicsWorld) static_cast<SteppedWorld*>(dynamicsWorld)->bodiesChanged();
}

void destroyPhysics() {
    releaseMapParts();
    for (auto it = worldObjects.rbegin(); it != worldObjects.rend(); ++it) delete *it;
    worldObjects.clear();
    objectKinds.clear();
    playerObject = nullptr;
    levelObjectCount = 0;
    destroyBullet(dynamicsWorld);
    dynamicsWorld = nullptr;
    PhysicsParts& p = physicsParts;
    destroyBullet(p.debugDrawer);
    destroyBullet(p.solver);
    destroyBullet(p.broadphase);
    destroyBullet(p.dispatcher);
    destroyBullet(p.configuration);
    p = PhysicsParts{};
    contactStore = ContactStore{};
    internalStepCount = 0;
}

}  // namespace world
