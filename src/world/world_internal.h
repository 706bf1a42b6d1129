// World internals shared by the files of src/world and by tests.
#pragma once

#include "console/console.h"
#include "core/math.h"
#include "input/input.h"
#include "world/world.h"

#include <btBulletDynamicsCommon.h>

#include <deque>
#include <new>
#include <type_traits>
#include <utility>

namespace world {

// ---------------------------------------------------------------------------------------------
// [SECTION] Allocation
// ---------------------------------------------------------------------------------------------

// Test seam: the allocation with this number (0 = the next one) fails as if memory ran out;
// -1 never fails. Counts down with every allocation of checkAllocation.
extern int32_t allocationsBeforeFailure;
// Throws std::bad_alloc when the injected failure is due.
void checkAllocation();
// Objects made by makeBullet and WorldObjects not yet destroyed (tests look for leaks with it).
extern int64_t liveAllocations;
// Bullet's aligned allocations from here on come cleared, as Bullet's own do, without its second
// clearing of each block. Blocks of either allocator may be freed by the other.
void useZeroedBulletMemory();

// new for Bullet types: their operator new returns null instead of throwing, which a
// new-expression cannot survive. Throws std::bad_alloc instead.
template <typename T, typename... Args>
T* makeBullet(Args&&... args) {
    checkAllocation();
    void* memory = btAlignedAlloc(sizeof(T), 16);
    if (!memory) throw std::bad_alloc();
    try {
        T* object = new (memory) T(std::forward<Args>(args)...);
        ++liveAllocations;
        return object;
    } catch (...) {
        btAlignedFree(memory);
        throw;
    }
}

// The matching delete of makeBullet (also through a base pointer); null is ignored.
template <typename T>
void destroyBullet(T* object) {
    if (!object) return;
    --liveAllocations;
    void* memory = object;
    if constexpr (std::is_polymorphic_v<T>) memory = dynamic_cast<void*>(object);
    object->~T();
    btAlignedFree(memory);
}

struct BulletDeleter {
    template <typename T>
    void operator()(T* object) const {
        destroyBullet(object);
    }
};

// ---------------------------------------------------------------------------------------------
// [SECTION] Physics world
// ---------------------------------------------------------------------------------------------

// The console command "spawn" ID [QUANTITY [X Y Z]], at the player when no position is given;
// registered with the console by initPhysics.
bool spawnCommand(const console::CommandWords& words);
// "loadmap" NAME: the map in place of the world's objects; "loadmap" alone lists the maps.
bool loadmapCommand(const console::CommandWords& words);
// The names of Maps/*.json, for completion after loadmap.
void mapNames(std::vector<std::wstring>& out);

// Bullet's dispatcher, noting which indices of its manifold array a new or released manifold
// changes (a release moves the last manifold into the freed index).
class TrackedDispatcher : public btCollisionDispatcher {
public:
    explicit TrackedDispatcher(btCollisionConfiguration* configuration);
    btPersistentManifold* getNewManifold(const btCollisionObject* body0, const btCollisionObject* body1) override;
    void releaseManifold(btPersistentManifold* manifold) override;

    // Indices noted since the last clear, unless more than fit (overflowed).
    std::vector<int> changedIndices;
    bool overflowed = false;
    void clearChanges() {
        changedIndices.clear();
        overflowed = false;
    }

private:
    void note(int index);
};

// The collaborators of dynamicsWorld, in creation order.
struct PhysicsParts {
    btDefaultCollisionConfiguration* configuration = nullptr;
    TrackedDispatcher* dispatcher = nullptr;
    btBroadphaseInterface* broadphase = nullptr;
    btSequentialImpulseConstraintSolver* solver = nullptr;
    btIDebugDraw* debugDrawer = nullptr;
};

// One per collision object that has ever been in a manifold: its lists and presence in the maps.
struct ContactSlot {
    const btCollisionObject* object = nullptr;
    std::vector<btPersistentManifold*> manifolds;
    std::vector<btManifoldPoint*> points;
    bool filed = false;             // the last step filed manifolds under it
    bool manifoldsPresent = false;  // a key of contactManifoldsByObject
    bool pointsPresent = false;     // a key of contactPointsByObject
    bool affected = false;          // its lists are being rebuilt
};

// The storage behind both contact maps, kept across steps so that a steady world allocates
// nothing. The collector compares the dispatcher's manifolds with the last step's and rebuilds
// only the lists of objects whose manifolds changed; the maps' contents are those of a full
// rebuild.
struct ContactStore {
    struct Entry {
        const btCollisionObject* object = nullptr;  // null: free
        ContactSlot* slot = nullptr;
    };
    // What the last step saw at one index of the dispatcher's manifold array.
    struct Seen {
        const btPersistentManifold* manifold = nullptr;
        const btCollisionObject* body0 = nullptr;
        const btCollisionObject* body1 = nullptr;
        int contacts = 0;
        ContactSlot* slot0 = nullptr;
        ContactSlot* slot1 = nullptr;
    };
    std::deque<ContactSlot> slots;  // a deque keeps slot and list addresses stable as slots are added
    std::vector<Entry> table;       // open addressing by object address, at most half full
    std::vector<Seen> seen;         // by manifold index
    std::vector<ContactSlot*> affected;
    std::vector<ContactSlot*> readerOpened;  // lists made by operator[], gone at the next step
    std::vector<int> changed;                // manifold indices the last step may have changed
    size_t manifoldKeys = 0;
    size_t pointKeys = 0;
};

// The dynamics world with its step clock in reach (a save carries the time not stepped yet).
//
// Bullet's step walks every body many times over, asleep or not, and a world of thousands of
// resting boxes spends its step there. While nothing awake can reach a sleeping body (no
// broad-phase pair or predictive contact joins them, no joints) Bullet's step leaves every
// sleeping body as it was, so this one walks only the awake bodies, their pairs and islands, in
// Bullet's order and with Bullet's results bit for bit. Otherwise each phase is Bullet's own.
class SteppedWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    ~SteppedWorld() override;
    btScalar unsteppedTime() const { return m_localTime; }
    void setUnsteppedTime(btScalar seconds) { m_localTime = seconds; }

    // Bullet damps and predicts every dynamic body at the start of each step, asleep or not. A
    // sleeping body's velocities are zero, and its predicted transform is read only once it is
    // awake, by when a step has predicted it again: false leaves sleeping bodies out, with the
    // same motion (thousands of resting boxes cost nothing there). True: Bullet's own.
    bool predictSleepingBodies = false;
    // False: every step is Bullet's own, sleeping bodies walked too (tests compare the two).
    bool skipSleepingBodies = true;

    // Something outside a step changed bodies (woke, pushed, placed one): Bullet's step settles
    // a sleeping body's velocities and forces, so the next step is Bullet's own throughout.
    void bodiesChanged() { awakeKnown_ = false; }
    // Internal steps that walked the awake bodies alone.
    uint64_t stepsSkippingSleepingBodies = 0;
    // The dispatcher's indices whose manifold the last internal step may have changed, with
    // those the dispatcher noted since the last call; false when it may have changed any.
    bool changedManifolds(std::vector<int>& indices);

    int stepSimulation(btScalar timeStep, int maxSubSteps, btScalar fixedTimeStep) override;
    void synchronizeMotionStates() override;
    void applyGravity() override;
    void clearForces() override;
    void updateAabbs() override;
    void performDiscreteCollisionDetection() override;
    void solveConstraints(btContactSolverInfo& solverInfo) override;
    void addCollisionObject(btCollisionObject* object, int group = btBroadphaseProxy::StaticFilter,
                            int mask = btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter) override;
    void removeCollisionObject(btCollisionObject* object) override;
    void addRigidBody(btRigidBody* body) override;
    void addRigidBody(btRigidBody* body, int group, int mask) override;
    void removeRigidBody(btRigidBody* body) override;

protected:
    void predictUnconstraintMotion(btScalar timeStep) override;
    void saveKinematicState(btScalar timeStep) override;
    void createPredictiveContacts(btScalar timeStep) override;
    void calculateSimulationIslands() override;
    void integrateTransforms(btScalar timeStep) override;
    void updateActivationState(btScalar timeStep) override;

private:
    struct Awake {
        btCollisionObject* object;
        int island;  // its index among the non-static objects (Bullet's union-find element), or -1
    };
    bool fastPossible() const;
    // Every object looked at once: which are awake. False when the fast step cannot run.
    bool findAwake();
    // The awake lists without the bodies that fell asleep.
    void dropSleeping();
    void indexAwakeProxies();
    bool isAwake(const btBroadphaseProxy* proxy) const;
    int findRoot(int x);
    void uniteIslands(int p, int q);
    void solveIsland(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds);
    void solveBatch();

    bool awakeKnown_ = false;                           // the lists below hold exactly the objects not ISLAND_SLEEPING
    bool stepFast_ = false;                             // this stepSimulation walks the awake bodies only
    bool phaseFast_ = false;                            // this internal step's collision detection did
    bool isolated_ = false;                             // and nothing awake reaches a sleeping body
    bool lastStepFast_ = false;                         // the last internal step walked the awake bodies alone
    std::vector<Awake> awake_;                          // collision object order
    std::vector<btRigidBody*> awakeBodies_;             // non-static rigid body order
    std::vector<btRigidBody*> forcedBodies_;            // awake when gravity was applied
    std::vector<const btBroadphaseProxy*> proxyTable_;  // open addressing, at most a quarter full
    std::vector<int> awakePairs_;                       // pair indices with an awake object, in order
    // The pair cache's pairs with an awake proxy, kept as the cache adds and removes pairs (a
    // resting world's pair array is mostly sleeping bodies on the ground).
    struct PairWatch : btOverlappingPairCallback {
        SteppedWorld* world = nullptr;
        btBroadphasePair* addOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) override;
        void* removeOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1, btDispatcher*) override;
        void removeOverlappingPairsContainingProxy(btBroadphaseProxy*, btDispatcher*) override {}
    };
    PairWatch pairWatch_;
    std::vector<std::pair<const btBroadphaseProxy*, const btBroadphaseProxy*>> watchedPairs_;
    std::vector<int> unionFind_;
    std::vector<int> unionSize_;
    std::vector<std::pair<int, int>> islands_;  // (root, awake_ index) sorted
    btAlignedObjectArray<btPersistentManifold*> collected_;
    btAlignedObjectArray<btPersistentManifold*> islandManifolds_;
    btAlignedObjectArray<btPersistentManifold*> pairManifolds_;
    btAlignedObjectArray<btCollisionObject*> islandBodies_;
    btAlignedObjectArray<btCollisionObject*> batchBodies_;
    btAlignedObjectArray<btPersistentManifold*> batchManifolds_;
    btContactSolverInfo* solverInfo_ = nullptr;
};

// SteppedWorld::bodiesChanged of the running world, if any.
void bodiesChanged();

// The time the next stepPhysics(frameSeconds) will simulate: its whole internal steps, the
// kinematic bodies moving at their velocity over it (0: no step this frame).
btScalar steppedSeconds(double frameSeconds);

extern PhysicsParts physicsParts;
extern ContactStore contactStore;
// Internal steps run since initPhysics.
extern uint64_t internalStepCount;

// The post-step tick callback: refiles every manifold and point of the dispatcher.
void collectContacts(btDynamicsWorld* world, btScalar timeStep);
// The same outside a step (not counted as one), from empty storage: after bodies left the world.
void refileContacts(btDynamicsWorld* world);

// The console command "remove" [N | KIND | all], registered by initPhysics.
bool removeCommand(const console::CommandWords& words);
// The console commands "save NAME" and "load NAME" (Saves/NAME.json), registered by initPhysics,
// and the completion of save names.
bool saveCommand(const console::CommandWords& words);
bool loadCommand(const console::CommandWords& words);
void saveNames(std::vector<std::wstring>& out);
// The skinned character's jump clip is playing (a save carries it).
bool jumpClipPlaying();
void setJumpClipPlaying(bool playing);

// Completion after "spawn": the registered kinds; after "remove": the kinds and "all".
void kindWords(std::vector<std::wstring>& out);
void removeWords(std::vector<std::wstring>& out);

// A world object built from a fresh motion state at origin with identity rotation and appended
// to worldObjects. givenInertia null: computed from the shape. False when memory ran out
// (nothing appended, nothing leaked).
bool appendWorldObject(int32_t kind, int32_t shapeType, float mass, core::Float3 dimensions, btVector3 origin,
                       const btVector3* givenInertia);
// The same with a start transform of any rotation.
bool appendWorldObject(int32_t kind, int32_t shapeType, float mass, core::Float3 dimensions, const btTransform& start,
                       const btVector3* givenInertia);

// The broad-phase bounds of a body just placed, resized or re-flagged by our code, unless the next
// step refreshes them itself (an active body): a step leaves a sleeping or static body's bounds
// where they were, and rays, sweeps and contacts would meet it there.
void refreshBounds(WorldObject& object);

// Bullet transform <-> render matrix (row vectors, translation in row 3).
core::Matrix toMatrix(const btTransform& transform);
btTransform toTransform(const core::Matrix& matrix);

}  // namespace world

namespace world {

// ---------------------------------------------------------------------------------------------
// [SECTION] Physics debug drawing
// ---------------------------------------------------------------------------------------------

// Bullet's debug lines, each drawn on its own in world space through the bound colour program.
// Spheres' points, triangles, contact points, text and warnings are dropped.
class DXDebugDrawer : public btIDebugDraw {
public:
    ~DXDebugDrawer() override = default;
    void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override;
    void drawLine(const btVector3& from, const btVector3& to, const btVector3& fromColor,
                  const btVector3& toColor) override;
    void drawSphere(const btVector3&, btScalar, const btVector3&) override {}
    using btIDebugDraw::drawSphere;
    void drawTriangle(const btVector3&, const btVector3&, const btVector3&, const btVector3&, btScalar) override {}
    using btIDebugDraw::drawTriangle;
    void drawContactPoint(const btVector3&, const btVector3&, btScalar, int, const btVector3&) override {}
    void reportErrorWarning(const char*) override {}
    void draw3dText(const btVector3&, const char*) override {}
    void setDebugMode(int mode) override { debugMode = mode; }
    int getDebugMode() const override { return debugMode; }

    int debugMode = 0;
};

// Test seams: when set, the physics view's lines (Bullet's and its own) and its readout lines
// go here instead of to the GPU.
using DebugLineSink = void (*)(const btVector3& from, const btVector3& to, const btVector3& fromColor,
                               const btVector3& toColor);
extern DebugLineSink debugLineSink;
using DebugTextSink = void (*)(int line, const wchar_t* text);
extern DebugTextSink debugTextSink;

}  // namespace world

namespace world {

// ---------------------------------------------------------------------------------------------
// [SECTION] Camera
// ---------------------------------------------------------------------------------------------

// What the camera reads from the devices in one frame.
struct LookInput {
    float deltaX = 0, deltaY = 0, deltaWheel = 0;  // mouse motion of the last frame
    input::BindingState rightButton = input::Up;
    input::BindingState middleButton = input::Up;
    float rightStickX = 0, rightStickY = 0;                  // first controller's stick deltas
    input::BindingState leftTrigger = input::Inactive;       // "Left Trigger/L2"
    input::BindingState rightStickButton = input::Inactive;  // "Right Stick/R3"
};

// The mouse and the first controller as they stand.
LookInput readLookInput();
void updateCamera(double frameSeconds, const LookInput& input);

}  // namespace world

namespace world {

// ---------------------------------------------------------------------------------------------
// [SECTION] Player
// ---------------------------------------------------------------------------------------------

// What the player controller reads from the devices in one frame: a binding counts while it is
// pressed, held or released this frame.
struct MoveInput {
    bool forward = false, backward = false, left = false, right = false;
    bool sprint = false;           // kSprint or the first controller's "B/Circle"
    bool jump = false;             // kJump or the first controller's "A/Cross"
    float stickX = 0, stickY = 0;  // first controller's left stick deltas
};

// The keyboard and the first controller as they stand.
MoveInput readMoveInput();
void updatePlayer(double frameSeconds, const MoveInput& input);

}  // namespace world
