// World and physics: the Bullet world and its contact maps, world objects and the registry of
// spawnable kinds, the physics debug drawer, the scene start and the camera.
#pragma once

#include "core/math.h"
#include "platform/status.h"

#include <LinearMath/btTransform.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class btCollisionObject;
class btCollisionShape;
class btDefaultMotionState;
class btDiscreteDynamicsWorld;
class btManifoldPoint;
class btPersistentManifold;
class btRigidBody;

namespace world {

// ---------------------------------------------------------------------------------------------
// [SECTION] World objects
// ---------------------------------------------------------------------------------------------

enum BodyKind : int32_t { Static = 1, StaticCcd = 2, Kinematic = 3, Dynamic = 4, Sensor = 8, Character = 20 };
enum ShapeType : int32_t { Plane = 0, Box = 1, Sphere = 2, Cylinder = 3, Capsule = 4 };

// One simulated thing: a rigid body with its shape and motion state, and how it was made.
// Built only by the two constructors; the body is in dynamicsWorld when they return. A constructor
// that throws (std::bad_alloc) has released everything it was given and made, the body included.
struct alignas(16) WorldObject {
    // Local inertia computed from the shape and the mass. Takes ownership of motionState.
    WorldObject(int32_t kind, int32_t shapeType, float mass, core::Float3 dimensions,
                btDefaultMotionState* motionState);
    // Local inertia given by the caller (read during construction only), or computed as above when
    // null. Takes ownership of motionState.
    WorldObject(int32_t kind, int32_t shapeType, float mass, core::Float3 dimensions, btDefaultMotionState* motionState,
                const btVector3* localInertia);
    // Takes the body out of its world and frees what the object owns.
    ~WorldObject();
    WorldObject(const WorldObject&) = delete;
    WorldObject& operator=(const WorldObject&) = delete;
    static void* operator new(size_t size);
    static void operator delete(void* memory);

    btDiscreteDynamicsWorld* world = nullptr;
    btCollisionShape* shape = nullptr;
    btDefaultMotionState* motionState = nullptr;
    const btVector3* localInertia = nullptr;  // valid during construction only
    btRigidBody* body = nullptr;
    btTransform startTransform = btTransform::getIdentity();
    int32_t kind = Dynamic;
    int32_t shapeType = Box;
    float mass = 0.0f;
    core::Float3 dimensions;
    // A map's colour for it; otherwise it is drawn by kind and activation.
    bool coloured = false;
    core::Color colour;
    std::wstring spawnedAs;  // the kind id the console spawned it as; empty for the level's own

private:
    btVector3 computedInertia_ = btVector3(0, 0, 0);
    // Body from mass, motion state, shape and inertia; kind settings; start transform; into the world.
    void createBody();
    void release();
};

// A new collision shape for the shape type (dimensions as the type reads them), or nullptr for
// an unknown type. Throws std::bad_alloc when memory runs out.
btCollisionShape* createShape(int32_t shapeType, core::Float3 dimensions);

// The motion state's world transform as a render matrix (row vectors, translation in row 3).
core::Matrix getWorldMatrix(const WorldObject& object);
// Sets the body's and the motion state's world transform from a render matrix. Does not wake the
// body or touch its velocities; its broad-phase bounds follow at once if no step would move them.
void setWorldMatrix(WorldObject& object, const core::Matrix& matrix);
// Back to the transform it was created with, at rest, forces cleared.
void resetToStart(WorldObject& object);
// Every world object back to its start transform, at rest (the R key).
void resetAllObjects();

// Every world object in creation order: ground, player, scene objects, spawned objects.
// Spawned objects may be removed (the console's "remove"); the others keep their indices.
extern std::vector<WorldObject*> worldObjects;
size_t worldObjectCount();
// The ground, the player and the scene's objects: the indices below it are never removed.
extern size_t levelObjectCount;
// Takes every object marked in `gone` (by index; those below levelObjectCount are kept
// whatever the mark) out of the Bullet world and frees it. The others keep their order; the
// selection stays on its object, or moves to the next one left (the previous at the end); the
// contact maps are refiled at once. Returns how many went.
size_t removeWorldObjects(const std::vector<bool>& gone);

// The player's body (index 1), set by initPhysics.
extern WorldObject* playerObject;

// ---------------------------------------------------------------------------------------------
// [SECTION] Registry of spawnable kinds
// ---------------------------------------------------------------------------------------------

// Creates one object of the kind named id at (x, y, z); true when the id was handled.
using SpawnFunction = bool (*)(std::wstring id, float x, float y, float z);

struct ObjectKindEntry {
    std::wstring id;
    SpawnFunction spawn = nullptr;
};

// The world holds at most this many objects, the ground and the player included ([game] MaxObjects).
size_t maxWorldObjects();

// One spawn at one point makes at most this many objects. n objects spawned at one point start as
// n^2/2 overlapping pairs; at this bound the frames after the worst spawn stay under about 2 s and
// the memory under a few hundred MB (bench/spawn_pile.cpp measures it). Spawns at other points,
// and maps, fill the world up to its limit.
constexpr size_t kMaxSpawnAtOnePoint = 350;

// In registration order; duplicates allowed, the first match wins.
extern std::vector<ObjectKindEntry> objectKinds;

void registerObjectKind(std::wstring id, SpawnFunction spawn);
// "cube": a 10 kg dynamic cube of 0.6 m edge; "test": prints "callback test"; anything else: false.
// False as well (nothing appended, nothing leaked) when memory runs out while the cube is built.
bool spawnBuiltinObject(std::wstring id, float x, float y, float z);
// The console's lookup: the first kind whose id equals id exactly spawns count times at (x, y, z);
// returns the last call's result (false for a count of 0). An unknown id prints
// "Unrecognized object id: '<id>'" as core::LogWarning and returns false. Calls stop at the world's
// limit or at the bound for one point, whichever comes first; then how many were made, and which
// bound stopped them, is printed as core::LogWarning and the result is false.
bool spawnObjectsById(const std::wstring& id, uint32_t count, float x, float y, float z);

// ---------------------------------------------------------------------------------------------
// [SECTION] Physics world and contact maps
// ---------------------------------------------------------------------------------------------

struct ContactStore;

// A map from collision object to a list of contact pointers, ordered by key. Reads like std::map
// (operator[] files an empty list under a missing key until the next step) but the lists live in
// storage kept across steps. Lists are read-only outside the collector.
template <typename T>
class ContactMap {
public:
    using List = std::vector<T*>;

    explicit ContactMap(ContactStore& store) : store_(store) {}

    // The list filed under object, created empty when missing.
    const List& operator[](const btCollisionObject* object);
    // The list filed under object, or nullptr.
    const List* find(const btCollisionObject* object) const;
    size_t count(const btCollisionObject* object) const { return find(object) ? 1 : 0; }
    size_t size() const;
    bool empty() const { return size() == 0; }
    // The keys in ascending order (allocates: for tools and tests).
    std::vector<const btCollisionObject*> keys() const;

private:
    ContactStore& store_;
};

// The only physics world; null until initPhysics has run.
extern btDiscreteDynamicsWorld* dynamicsWorld;
// Contacts of the last internal step, each manifold and point filed under both of its bodies.
// The pointers are Bullet's and valid until the next internal step.
extern ContactMap<btPersistentManifold> contactManifoldsByObject;
extern ContactMap<btManifoldPoint> contactPointsByObject;

// Start-up step "Initializing physics...": the world, the ground plane and the player cylinder,
// the kinds "test" and "cube". kStatusOutOfMemory when memory runs out (nothing is kept; the
// start-up sequence reports it and ends the program).
Status initPhysics();
// Tears the world down (objects, kinds, contact maps, collaborators): the end of shutdown, and
// tests that build the world again. Safe when there is no world.
void destroyPhysics();
// One frame of simulation: fixed internal steps of physicsTuning.fixedStep, at most
// physicsTuning.maxSubSteps. Nothing without a world.
void stepPhysics(double frameSeconds);

// The world's numbers (the console's physics.* variables point here).
struct PhysicsTuning {
    float gravity = -10.0f;           // m/s^2, vertical
    float fixedStep = 1.0f / 240.0f;  // s per internal step
    int32_t maxSubSteps = 10;         // internal steps per frame at most
};
extern PhysicsTuning physicsTuning;
// Gives the running world physicsTuning's gravity (every body in it, woken).
void applyGravity();

// Registers the console variables of the world, the player, the camera, the animation, the
// input sensitivities and the time scale (initPhysics does, beside the spawn command).
void registerWorldVariables();

// The physics part of the debug view, drawn without depth test through the bound colour
// program: Bullet's wireframes, each object's linear (green) and angular (red) velocity with a
// red screen square on it (yellow on the selected object), the player's contact normals (black
// to red), and at the top left what the selected object is and does.
void drawPhysicsDebugView();

// ---------------------------------------------------------------------------------------------
// [SECTION] Scene
// ---------------------------------------------------------------------------------------------

// The scene start between start-up and the first frame: the level's eight objects after the
// ground and the player (a wall, three kinematic platforms, four falling boxes), the player's
// model, the camera on the player. Reports nothing.
void startScene();

// The platform clock in radians: a quarter turn per second, back to 0 (not wrapped) at 2 pi.
extern double platformTime;
// Advances the clock and places the turning (object 3), sliding (4) and lifting (5) platforms
// from it. Does nothing while fewer than six objects exist.
void updatePlatforms(double frameSeconds);

// ---------------------------------------------------------------------------------------------
// [SECTION] Player
// ---------------------------------------------------------------------------------------------

enum MoveState : uint8_t { Grounded = 0, JumpStarted = 1, Airborne = 2, Landed = 3 };

// The controller's state. The body is playerObject and the character's model model::playerModel.
struct PlayerCharacter {
    bool playerControlEnabled = true;  // movement input is applied
    uint8_t moveState = Grounded;
    core::Float3 groundVelocity;  // the support's velocity at the player, y = 0; zero without support
    core::Float3 groundSpin;      // (0, the support's spin about y, 0); zero without support
};

extern PlayerCharacter playerCharacter;

// The controller's numbers, read every frame (the console's player.* variables point here).
struct PlayerTuning {
    float walkSpeed = 2.0f;                  // m/s on the ground
    float runSpeed = 4.0f;                   // m/s with sprint held
    float jumpSpeed = 5.0f;                  // m/s upwards at take-off
    float jumpCarry = 0.3f;                  // share of the horizontal speed kept at take-off
    float airForce = 500.0f;                 // N per unit of input direction while not grounded
    float turnRate = 10.0f;                  // 1/s: turn speed per radian left to turn, on the ground
    float airTurnRate = 3.0f;                // 1/s: the same in the air
    float supportAngle = 36.0f;              // degrees: the steepest contact normal that still carries
    float jumpSettleClimb = 0.5f;            // m/s: the skinned jump ends on the ground below this climb
    double jumpSettleSeconds = 0.1;          // s of jump clip before the ground can end it
    unsigned int walkClip = 1, runClip = 2;  // skinned clips when the model names none
    // With ground handling on:
    float stepHeight = 0.3f;           // m: the highest step walked up
    float snapDistance = 0.35f;        // m: the deepest drop followed on the ground
    float maxSlope = 45.0f;            // degrees: steeper ground is steep (slid down, no jump)
    double coyoteTime = 0.1;           // s after leaving the ground a jump still starts
    double jumpBuffer = 0.1;           // s before landing a jump press is kept
    bool keepPlatformVelocity = true;  // leaving a moving support keeps its velocity
};

extern PlayerTuning playerTuning;

// The ground under the player as the last frame found it (groundState also with ground handling
// off, from the move state).
enum GroundState : uint8_t { OnGround = 0, OnSteepGround = 1, InAir = 2 };
struct PlayerGround {
    uint8_t state = OnGround;
    bool supported = false;
    btVector3 normal{0, 1, 0}, point{0, 0, 0};
    const btCollisionObject* object = nullptr;  // the support's body
    double sinceGround = 0;                     // s airborne since the last supported frame
    double sinceJumpPress = 1e9;                // s since the jump key went down
    bool jumpHeld = false;
    bool jumped = false;                    // airborne by a jump (no coyote time, no snap)
    btVector3 lastGroundVelocity{0, 0, 0};  // the support's, kept in the air
    btScalar carried = 0;                   // m the last step's rising support carried the player up
    // The last step probe, for the physics view.
    bool probed = false, stepped = false;
    btVector3 probeFrom{0, 0, 0}, probeTo{0, 0, 0};
};
extern PlayerGround playerGround;
const char* groundStateName(uint8_t state);

// With ground handling: the best support among all of the player's contacts (the flattest, then
// the highest), the take-off and the snap down to ground within player.snapDistance; fills
// playerGround and returns the walkable support, if any.
const btCollisionObject* searchGround(const std::vector<btPersistentManifold*>& playerManifolds);
// The support's velocity where the player stands over the next frameSeconds (its chord on a
// turning support, so that riding keeps the radius), vertical part included.
void rideWithGround(const btCollisionObject& support, double frameSeconds);
// One frame of movement with ground handling: a step up, velocity along walkable ground, sliding
// on steep ground, steering in the air, the jump with coyote time and jump buffer. True when it
// jumped.
bool moveOnGround(float speed, core::Float3 direction, bool jump, double frameSeconds);

// What the support search of one frame found among the player's contact points, in order.
struct SupportSearch {
    bool supported = false;    // a point within the support angle
    bool steepBefore = false;  // a steeper point came before it (or, unsupported, any at all)
};
// The move state after one frame's support search, and the fixed clip it selects (-1: keep the
// clip). JumpStarted and Landed last one frame; a steep point met before the support makes a
// grounded player pass through Landed.
struct MoveChoice {
    uint8_t moveState = Grounded;
    int32_t clip = -1;
};
MoveChoice nextMoveState(uint8_t moveState, SupportSearch search);

// Clip numbers of the character's model chosen by the controller.
constexpr unsigned int kClipAirborne = 0, kClipStanding = 3, kClipJumpOrLanding = 4;

// One frame of the player: reads the movement bindings, finds the support, advances the
// animation, then moves, turns and jumps the body, or flies the free camera when the camera is
// detached. Nothing without a player body.
void updatePlayer(double frameSeconds);
// Support from the player's contact manifolds (a normal within the support angle of up), riding
// velocity and spin, the move state and its clip, the animation step; zeroes the spin.
void updateGroundAndAnimation(const std::vector<btPersistentManifold*>& playerManifolds, double frameSeconds);
// Velocity (on the ground) or steering force (in the air) along direction x speed, and the turn
// toward it at the tuning's turn rates (ground, air), plus the support's spin.
void movePlayer(float speed, core::Float3 direction);
// The signed angle (radians, + to the left) from the body's facing (+z) to a non-zero direction.
float turnError(const btRigidBody& body, const btVector3& direction);

// ---------------------------------------------------------------------------------------------
// [SECTION] Camera
// ---------------------------------------------------------------------------------------------

struct CameraRig {
    bool adjustDistance = false;  // input may change distance
    bool zoomByWheel = false;     // with a target, the wheel changes zoom
    bool noCollision = false;     // skip the obstacle ray test
    WorldObject* target = nullptr;
    core::Float3 offset;    // added to the anchor; the anchor itself for the free camera
    float zoom = 1.0f;      // field-of-view factor
    float distance = 1.0f;  // orbit distance factor
    float zoomMin = 0.1f, zoomMax = 3.9f;
    float distanceMin = 0.1f, distanceMax = -1.0f;  // -1: no upper limit
    float pitchMin = 0.1f, pitchMax = 3.0415927f;
};

// A point easing toward its target; rate is the fraction of the way covered per second.
struct SmoothedPoint {
    core::Float3 position;
    core::Float3 target;
    double rate = 0.0;
};

struct Camera {
    bool cameraControlEnabled = true;
    SmoothedPoint eye;  // its position is also the eye position of the draw constants
    SmoothedPoint lookAt;
    float heading = 0.0f;  // view direction about the vertical axis
};

// The camera's numbers (the console's camera.* variables point here and at cameraRig's limits).
struct CameraTuning {
    float distance = 1.0f;       // orbit distance factor when attached, detached or focused
    double eyeRate = 0.9999999;  // easing with wobble on: share of the way per second
    double lookAtRate = 0.99999999;
    float fieldOfView = 45.0f;  // degrees, vertical, at zoom 1
};

extern CameraRig cameraRig;
extern Camera camera;
extern CameraTuning cameraTuning;
extern float cameraYaw;
extern float cameraPitch;  // angle from +y

// The rig's target (nullptr when the camera is free).
WorldObject* cameraTarget();
void attachCamera(WorldObject* target, float offsetX, float offsetY, float offsetZ, bool adjustDistance);
// Frees the camera where it is: the anchor becomes the target's position plus the offset.
void detachCamera();
// The starting-graphics seeding: eye target (0, 0, -1), look-at target the origin, both rates 1.
void seedCamera();
// Look, distance, zoom, orbit, smoothing, obstacles; rewrites viewMatrix and projectionMatrix.
void updateCamera(double frameSeconds);
// Moves position toward target, independent of the frame rate.
void smoothPoint(SmoothedPoint& point, double frameSeconds);

// ---------------------------------------------------------------------------------------------
// [SECTION] State dump (replay tool)
// ---------------------------------------------------------------------------------------------

// JSON values for the replay dump: "objects" (array), "camera" and "player" (objects).
std::string objectsJson();
std::string cameraJson();
std::string playerJson();

}  // namespace world
