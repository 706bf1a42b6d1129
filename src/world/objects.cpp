// World objects: a rigid body with its shape and motion state, the kind settings, transforms
// to and from render matrices, and reset.
#include "core/game_state.h"
#include "core/math.h"
#include "core/settings.h"
#include "world/world_internal.h"

#include <memory>

namespace world {

// Builds simulated bodies together with their shapes and motion states, files them in one global
// list and takes them out again. appendWorldObject constructs an object whose constructor makes
// shape, inertia and body and enters the body in dynamicsWorld; the destructor undoes this through
// release. The world pointer is captured at construction, so the world must exist before an append
// and outlive the object. Entries below levelObjectCount survive removeWorldObjects. Code that
// moves a body outside a step writes both the body and its motion state, then calls refreshBounds.
std::vector<WorldObject*> worldObjects;
size_t levelObjectCount = 0;
// Negative means no limit. With 2, two checks pass and the third throws, leaving -1, so later
// checks pass again.
int32_t allocationsBeforeFailure = -1;
int64_t liveAllocations = 0;

void checkAllocation() {
    if (allocationsBeforeFailure < 0) return;
    if (allocationsBeforeFailure-- == 0) throw std::bad_alloc();
}

size_t worldObjectCount() { return worldObjects.size(); }

// appendWorldObject does not check this limit; it is there for callers to respect.
size_t maxWorldObjects() { return core::settings.maxObjects; }

// The meaning of d depends on the shape: a plane's normal, half extents for a box or cylinder, the
// radius in x for a sphere, radius and the height between the cap centres for a capsule. An
// unknown type yields null, not an exception.
btCollisionShape* createShape(int32_t shapeType, core::Float3 d) {
    switch (shapeType) {
    case Plane: return makeBullet<btStaticPlaneShape>(btVector3(d.x, d.y, d.z), btScalar(1));
    case Box: return makeBullet<btBoxShape>(btVector3(d.x, d.y, d.z));
    case Sphere: return makeBullet<btSphereShape>(btScalar(d.x));
    case Cylinder: return makeBullet<btCylinderShape>(btVector3(d.x, d.y, d.z));
    case Capsule: return makeBullet<btCapsuleShape>(btScalar(d.x), btScalar(d.y));
    default: return nullptr;
    }
}

namespace {

// Flags are assigned, replacing Bullet's defaults.
void applyKind(btRigidBody& body, int32_t kind) {
    switch (kind) {
    case Static: body.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT); break;
    case StaticCcd:
        body.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        body.setCcdMotionThreshold(0.15f);
        body.setCcdSweptSphereRadius(0.03f);
        break;
    case Kinematic:
        body.setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
        // Bullet follows a kinematic body's motion only while it is awake, so it must not fall
        // asleep.
        body.setActivationState(DISABLE_DEACTIVATION);
        break;
    case Sensor:
        body.setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
        body.setActivationState(DISABLE_DEACTIVATION);
        break;
    case Character:
        body.setFriction(0.0f);
        body.setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
        body.setActivationState(DISABLE_DEACTIVATION);
        // Contacts may turn the character about the vertical axis but cannot tip it over.
        body.setAngularFactor(btVector3(0, 1, 0));
        break;
    default: break;  // Dynamic and anything else: Bullet's defaults
    }
}

}  // namespace

WorldObject::WorldObject(int32_t kind_, int32_t shapeType_, float mass_, core::Float3 dimensions_,
                         btDefaultMotionState* motionState_)
    : WorldObject(kind_, shapeType_, mass_, dimensions_, motionState_, nullptr) {}

WorldObject::WorldObject(int32_t kind_, int32_t shapeType_, float mass_, core::Float3 dimensions_,
                         btDefaultMotionState* motionState_, const btVector3* localInertia_)
    : world(dynamicsWorld),
      motionState(motionState_),
      kind(kind_),
      shapeType(shapeType_),
      mass(mass_),
      dimensions(dimensions_) {
    // A constructor that throws never reaches its own destructor, so the parts built so far, and
    // the motion state handed in, are released here.
    try {
        shape = createShape(shapeType, dimensions);
        if (!localInertia_ && shape) shape->calculateLocalInertia(mass, computedInertia_);
        localInertia = localInertia_ ? localInertia_ : &computedInertia_;
        createBody();
    } catch (...) {
        release();
        throw;
    }
    localInertia = nullptr;  // the caller's vector may be gone from now on
}

WorldObject::~WorldObject() { release(); }

void* WorldObject::operator new(size_t size) {
    checkAllocation();
    void* memory = ::operator new(size, std::align_val_t(alignof(WorldObject)));
    // Counted after the allocation has succeeded, so a throw leaves the count alone. If the
    // constructor throws later, operator delete runs and balances it.
    ++liveAllocations;
    return memory;
}

void WorldObject::operator delete(void* memory) {
    --liveAllocations;
    ::operator delete(memory, std::align_val_t(alignof(WorldObject)));
}

void WorldObject::createBody() {
    const btRigidBody::btRigidBodyConstructionInfo info(mass, motionState, shape, *localInertia);
    body = makeBullet<btRigidBody>(info);
    // The kind comes before addRigidBody, which reads the static and kinematic flags to choose the
    // collision filter and whether gravity applies.
    applyKind(*body, kind);
    motionState->getWorldTransform(startTransform);
    if (!world) return;
    world->addRigidBody(body);
    // Entering the world gives it bounds without the contact threshold that a step adds.
    refreshBounds(*this);
}

// The body goes first because it points at the shape and the motion state, and it leaves the world
// before it is destroyed. After a failed construction the body may still be null.
void WorldObject::release() {
    if (body) {
        if (world && body->isInWorld()) world->removeRigidBody(body);
        destroyBullet(body);
        body = nullptr;
    }
    destroyBullet(shape);
    shape = nullptr;
    destroyBullet(motionState);
    motionState = nullptr;
}

// Indices past the end of gone count as kept. With two level objects, five in all and 2 and 3
// marked, a selection of 4 becomes 2, since two objects were kept before it.
size_t removeWorldObjects(const std::vector<bool>& gone) {
    core::DebugToggles& t = core::debugToggles;
    const int64_t selected = t.selectedObjectIndex;
    int64_t newSelected = selected;
    size_t removed = 0, kept = 0;
    bool selectionGone = false;
    std::vector<WorldObject*> left;
    // Reserved before the first delete, so push_back cannot throw while worldObjects still holds
    // deleted pointers.
    left.reserve(worldObjects.size());
    for (size_t i = 0; i < worldObjects.size(); ++i) {
        if (static_cast<int64_t>(i) == selected) {
            newSelected = static_cast<int64_t>(kept);
            selectionGone = i >= levelObjectCount && i < gone.size() && gone[i];
        }
        if (i >= levelObjectCount && i < gone.size() && gone[i]) {
            delete worldObjects[i];
            ++removed;
        } else {
            left.push_back(worldObjects[i]);
            ++kept;
        }
    }
    if (removed == 0) return 0;
    const auto oldSize = static_cast<int64_t>(worldObjects.size());
    worldObjects.swap(left);
    // A removed selection moves to the next object left, or to the last one.
    if (selectionGone && newSelected >= static_cast<int64_t>(worldObjects.size()))
        newSelected = static_cast<int64_t>(worldObjects.size()) - 1;
    // A selection that pointed at no object, such as -1, stays as it was.
    if (selected >= 0 && selected < oldSize) t.selectedObjectIndex = static_cast<int32_t>(newSelected);
    refileContacts(dynamicsWorld);
    return removed;
}

bool appendWorldObject(int32_t kind, int32_t shapeType, float mass, core::Float3 dimensions, btVector3 origin,
                       const btVector3* givenInertia) {
    return appendWorldObject(kind, shapeType, mass, dimensions, btTransform(btQuaternion(0, 0, 0, 1), origin),
                             givenInertia);
}

// Returns false when memory runs out, with the list's contents unchanged; other exceptions pass
// through. A null givenInertia has the inertia computed from shape and mass.
bool appendWorldObject(int32_t kind, int32_t shapeType, float mass, core::Float3 dimensions, const btTransform& start,
                       const btVector3* givenInertia) {
    try {
        // Room first, so that the append after a successful build cannot fail.
        worldObjects.reserve(worldObjects.size() + 1);
        std::unique_ptr<btDefaultMotionState, BulletDeleter> motionState(makeBullet<btDefaultMotionState>(start));
        // The object's memory is allocated before release() runs: if that allocation fails, the
        // motion state is still ours; once the constructor runs, it owns it, even when it throws.
        WorldObject* object =
            givenInertia ? new WorldObject(kind, shapeType, mass, dimensions, motionState.release(), givenInertia)
                         : new WorldObject(kind, shapeType, mass, dimensions, motionState.release());
        worldObjects.push_back(object);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

core::Matrix toMatrix(const btTransform& t) {
    const btMatrix3x3& basis = t.getBasis();
    const btVector3& o = t.getOrigin();
    core::Matrix m;
    // Row r holds column r of the basis.
    for (int r = 0; r < 3; ++r) {
        // A quarter turn about y has -1 in basis[2][0], which lands in m[2].
        for (int c = 0; c < 3; ++c) m.m[4 * r + c] = static_cast<float>(basis[c][r]);
        m.m[4 * r + 3] = 0.0f;
    }
    m.m[12] = static_cast<float>(o.x());
    m.m[13] = static_cast<float>(o.y());
    m.m[14] = static_cast<float>(o.z());
    m.m[15] = 1.0f;
    return m;
}

// The matrix's fourth column is ignored, and any scale in it stays in the basis.
btTransform toTransform(const core::Matrix& m) {
    // Basis row i is column i of the matrix.
    const btMatrix3x3 basis(m.m[0], m.m[4], m.m[8], m.m[1], m.m[5], m.m[9], m.m[2], m.m[6], m.m[10]);
    return btTransform(basis, btVector3(m.m[12], m.m[13], m.m[14]));
}

// Reads the motion state, which Bullet interpolates between fixed steps, so the result can differ
// from the body's own pose.
core::Matrix getWorldMatrix(const WorldObject& object) {
    btTransform t;
    object.motionState->getWorldTransform(t);
    return toMatrix(t);
}

// The motion state is written too, because getWorldMatrix reads it and a kinematic body takes its
// pose from it at the next step. Velocities are left as they are.
void setWorldMatrix(WorldObject& object, const core::Matrix& matrix) {
    const btTransform t = toTransform(matrix);
    object.body->setWorldTransform(t);
    object.motionState->setWorldTransform(t);
    refreshBounds(object);
}

// Active bodies get new bounds in the next step, so only inactive ones need it here.
void refreshBounds(WorldObject& object) {
    if (object.world && object.body->isInWorld() && !object.body->isActive())
        object.world->updateSingleAabb(object.body);
}

// Returns the object to the pose it had when its body was created, at rest. refreshBounds follows
// activate, so a body just woken is left to the step while a static one is updated at once.
void resetToStart(WorldObject& object) {
    btRigidBody& body = *object.body;
    body.clearForces();
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
    body.setWorldTransform(object.startTransform);
    object.motionState->setWorldTransform(object.startTransform);
    // Without this a frame too short for a whole step would interpolate from the old pose.
    body.setInterpolationWorldTransform(object.startTransform);
    body.setInterpolationLinearVelocity(btVector3(0, 0, 0));
    body.setInterpolationAngularVelocity(btVector3(0, 0, 0));
    body.activate(false);  // static bodies stay asleep
    refreshBounds(object);
    bodiesChanged();
}

void resetAllObjects() {
    for (WorldObject* object : worldObjects) resetToStart(*object);
}

}  // namespace world
