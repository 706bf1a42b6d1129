// World objects: kind settings, shapes, matrices, reset, the registry and running out of memory.
#include "core/console_output.h"
#include "core/math.h"
#include "world_fixture.h"

#include <cmath>

namespace {

using world_test::FreshWorld;

// One body of each kind is added and read back before any step is run. The bodies of earlier rows
// stay in the world at the same place, which does no harm as nothing collides without a step.
TEST_F(FreshWorld, KindsApplyTheirBulletSettings) {
    struct Row {
        int32_t kind;
        float mass;
        int flags;
        int activation;
        btVector3 angularFactor;
        float friction;
        float ccdThreshold;
    };
    // Free to turn about all three axes. The character's (0, 1, 0) lets it turn about y alone, so
    // contacts cannot tip it over.
    const btVector3 all(1, 1, 1);
    const Row rows[] = {
        // Bullet puts static bodies to sleep as they enter the world.
        {world::Static, 0, btCollisionObject::CF_STATIC_OBJECT, ISLAND_SLEEPING, all, 0.5f, 0},
        {world::StaticCcd, 0, btCollisionObject::CF_STATIC_OBJECT, ISLAND_SLEEPING, all, 0.5f, 0.15f},
        {world::Kinematic, 0, btCollisionObject::CF_KINEMATIC_OBJECT, DISABLE_DEACTIVATION, all, 0.5f, 0},
        {world::Dynamic, 10, 0, ACTIVE_TAG, all, 0.5f, 0},
        {world::Sensor, 0, btCollisionObject::CF_NO_CONTACT_RESPONSE, DISABLE_DEACTIVATION, all, 0.5f, 0},
        {world::Character, 100, btCollisionObject::CF_CHARACTER_OBJECT, DISABLE_DEACTIVATION, btVector3(0, 1, 0), 0, 0},
        {7, 10, 0, ACTIVE_TAG, all, 0.5f, 0},  // unknown kinds behave as Dynamic
    };
    for (const Row& row : rows) {
        const btVector3 zero(0, 0, 0);
        // Rows without mass hand in a zero inertia of their own, those with a mass pass null.
        ASSERT_TRUE(world::appendWorldObject(row.kind, world::Box, row.mass, {0.5f, 0.5f, 0.5f}, btVector3(0, 5, 0),
                                             row.mass == 0 ? &zero : nullptr));
        const btRigidBody& body = *world::worldObjects.back()->body;
        SCOPED_TRACE(row.kind);
        // Assigned, not added: a mass-0 sensor loses Bullet's static flag.
        EXPECT_EQ(body.getCollisionFlags(), row.flags);
        EXPECT_EQ(body.getActivationState(), row.activation);
        EXPECT_EQ(body.getAngularFactor(), row.angularFactor);
        EXPECT_FLOAT_EQ(body.getFriction(), row.friction);
        EXPECT_FLOAT_EQ(body.getCcdMotionThreshold(), row.ccdThreshold);
        // The swept sphere goes with the threshold: a kind without continuous collision keeps both
        // at 0.
        EXPECT_FLOAT_EQ(body.getCcdSweptSphereRadius(), row.ccdThreshold > 0 ? 0.03f : 0.0f);
        EXPECT_TRUE(body.isInWorld());
    }
}

TEST_F(FreshWorld, ShapesTakeTheirDimensions) {
    // Three different values, so a swapped axis would show.
    const core::Float3 d{0.4f, 1.2f, 0.7f};
    {
        btCollisionShape* shape = world::createShape(world::Sphere, d);
        ASSERT_EQ(shape->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
        EXPECT_FLOAT_EQ(static_cast<btSphereShape*>(shape)->getRadius(), 0.4f);
        // No body has taken the shape over, so the test has to free it.
        world::destroyBullet(shape);
    }
    {
        btCollisionShape* shape = world::createShape(world::Cylinder, d);
        ASSERT_EQ(shape->getShapeType(), CYLINDER_SHAPE_PROXYTYPE);
        auto* cylinder = static_cast<btCylinderShape*>(shape);
        EXPECT_EQ(cylinder->getUpAxis(), 1);
        // All three dimensions are half extents here, so the cylinder is 2.4 high.
        EXPECT_EQ(cylinder->getHalfExtentsWithMargin(), btVector3(0.4f, 1.2f, 0.7f));
        world::destroyBullet(shape);
    }
    {
        btCollisionShape* shape = world::createShape(world::Capsule, d);
        ASSERT_EQ(shape->getShapeType(), CAPSULE_SHAPE_PROXYTYPE);
        auto* capsule = static_cast<btCapsuleShape*>(shape);
        EXPECT_EQ(capsule->getUpAxis(), 1);
        EXPECT_FLOAT_EQ(capsule->getRadius(), 0.4f);
        // For a capsule y is the full height between the caps, not half of it as for the cylinder,
        // and x is the radius.
        EXPECT_FLOAT_EQ(capsule->getHalfHeight() * 2, 1.2f);
        world::destroyBullet(shape);
    }
    {
        btCollisionShape* shape = world::createShape(world::Box, d);
        ASSERT_EQ(shape->getShapeType(), BOX_SHAPE_PROXYTYPE);
        EXPECT_EQ(static_cast<btBoxShape*>(shape)->getHalfExtentsWithMargin(), btVector3(0.4f, 1.2f, 0.7f));
        world::destroyBullet(shape);
    }
    {
        // A plane takes its dimensions as the normal. The constant comes out as 1, so the surface
        // lies one unit along the normal from the shape's origin.
        btCollisionShape* shape = world::createShape(world::Plane, {0, 1, 0});
        ASSERT_EQ(shape->getShapeType(), STATIC_PLANE_PROXYTYPE);
        auto* plane = static_cast<btStaticPlaneShape*>(shape);
        EXPECT_EQ(plane->getPlaneNormal(), btVector3(0, 1, 0));
        EXPECT_FLOAT_EQ(plane->getPlaneConstant(), 1.0f);
        world::destroyBullet(shape);
    }
    // Numbers outside the known shapes give null, below the range as well as above it.
    EXPECT_EQ(world::createShape(5, d), nullptr);
    EXPECT_EQ(world::createShape(-1, d), nullptr);
}

TEST_F(FreshWorld, ComputedInertiaComesFromShapeAndMass) {
    world::WorldObject& cube = spawnCube(0, 5, 0);
    // A solid box of 10 kg and edge 0.6: m (a^2 + b^2) / 12 with full edges.
    const float expected = 10.0f * (0.6f * 0.6f * 2) / 12.0f;
    const btVector3 inertia = cube.body->getLocalInertia();
    EXPECT_NEAR(inertia.x(), expected, 1e-4f);
    EXPECT_NEAR(inertia.z(), expected, 1e-4f);
}

// Checks that the matrix handed to rendering and Bullet's transform describe the same pose, in
// both directions.
TEST_F(FreshWorld, WorldMatrixRowsAndRoundTrip) {
    world::WorldObject& cube = spawnCube(1, 2, 3);
    const core::Matrix m = world::getWorldMatrix(cube);
    // The translation is in the last row, elements 12 to 14, as row vectors need it.
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m.m[i], expected[i]) << i;

    // A quarter turn about y, row-vector convention: +x goes to -z.
    core::Matrix turned;
    // Each of the first three rows is where an axis goes: x to -z, y to itself, z to +x. A
    // transposed basis would turn the other way, which a check with no rotation could not reveal.
    const float rows[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 4, 5, 6, 1};
    std::copy(std::begin(rows), std::end(rows), turned.m);
    const btVector3 velocity(0, 3, 0);
    // Set beforehand to show that placing a body leaves its motion alone.
    cube.body->setLinearVelocity(velocity);
    world::setWorldMatrix(cube, turned);
    const core::Matrix back = world::getWorldMatrix(cube);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(back.m[i], rows[i], 1e-6f) << i;
    // The body agrees with the render matrix: its local +x now points to world -z.
    const btTransform& t = cube.body->getWorldTransform();
    // Taking off the origin leaves the rotated axis alone, without the move to (4, 5, 6).
    EXPECT_NEAR((t * btVector3(1, 0, 0) - t.getOrigin()).z(), -1.0f, 1e-6f);
    EXPECT_EQ(cube.body->getLinearVelocity(), velocity);
}

// The cubes fall onto each other and the player is pushed sideways, so the reset has moved, turned
// and colliding bodies to bring back. The exact comparisons cover the ground and the player too.
TEST_F(FreshWorld, ResetBringsEveryBodyBackAtRest) {
    world::WorldObject& a = spawnCube(0, 3, 0);
    world::WorldObject& b = spawnCube(0.1f, 4, 0);
    world::playerObject->body->setLinearVelocity(btVector3(2, 0, 1));
    runFrames(90);
    // Without these two checks the test could pass on a world that never moved.
    ASSERT_LT(positionOf(a).y(), 1.0f);
    ASSERT_GT(positionOf(*world::playerObject).x(), 1.5f);

    world::resetAllObjects();
    // A frame too short for an internal step: the motion states must not fall back to the old pose.
    world::stepPhysics(1.0 / 1000.0);
    for (world::WorldObject* object : world::worldObjects) {
        EXPECT_EQ(object->body->getWorldTransform().getOrigin(), object->startTransform.getOrigin());
        EXPECT_EQ(object->body->getLinearVelocity(), btVector3(0, 0, 0));
        EXPECT_EQ(object->body->getAngularVelocity(), btVector3(0, 0, 0));
        // The render matrix is checked beside the body's pose, since the two could disagree after
        // a reset.
        const core::Matrix m = world::getWorldMatrix(*object);
        EXPECT_NEAR(m.m[12], object->startTransform.getOrigin().x(), 1e-6f);
        EXPECT_NEAR(m.m[13], object->startTransform.getOrigin().y(), 1e-6f);
        EXPECT_NEAR(m.m[14], object->startTransform.getOrigin().z(), 1e-6f);
    }
    EXPECT_EQ(positionOf(b), btVector3(0.1f, 4, 0));
    // A reset body has to be awake, or it would hang in the air at its start height.
    EXPECT_TRUE(a.body->isActive());
    // And they fall again from there.
    runFrames(10);
    EXPECT_LT(positionOf(a).y(), 3.0f);
}

// A cube of the built-in kind resting on the ground, asleep.
world::WorldObject& sleepingCube(float x, float z) {
    // 0.3 is half the cube's edge, so it starts in contact with the ground and has no fall to
    // recover from.
    EXPECT_TRUE(world::spawnBuiltinObject(L"cube", x, 0.3f, z));
    world::WorldObject& cube = *world::worldObjects.back();
    // Bullet puts a body to sleep after it has been nearly still for a while. Ten seconds is the
    // upper bound, and the loop ends as soon as the cube sleeps.
    for (int frame = 0; frame < 600 && cube.body->isActive(); ++frame) world::stepPhysics(1.0 / 60.0);
    EXPECT_FALSE(cube.body->isActive());
    return cube;
}

// The offset is in world axes and the rotation is kept. The object itself does not move until the
// result goes to setWorldMatrix.
core::Matrix movedBy(const world::WorldObject& object, float x, float y, float z) {
    core::Matrix m = world::getWorldMatrix(object);
    m.m[12] += x, m.m[13] += y, m.m[14] += z;
    return m;
}

// A step refreshes active bodies' bounds only: the others' must hold them where our code put them,
// grown by the contact threshold as a step grows them (the player's step probe takes it off again).
TEST_F(FreshWorld, BoundsOfBodiesTheStepLeavesAloneFollowOurChanges) {
    struct Row {
        const char* what;
        void (*make)();
    };
    // Static, so the lambdas can use it without a capture; with one they would not convert to the
    // plain function pointer in Row.
    static const btVector3 noInertia(0, 0, 0);
    const Row rows[] = {
        {"a static box entering the world",
         [] {
             world::appendWorldObject(world::Static, world::Box, 0, {1, 0.5f, 1}, btVector3(4, 0.5f, 4), &noInertia);
         }},
        {"a sleeping cube moved",
         [] {
             world::WorldObject& cube = sleepingCube(2, 2);
             world::setWorldMatrix(cube, movedBy(cube, 3, 1, 0));
         }},
        {"a static box moved and put back",
         [] {
             world::appendWorldObject(world::Static, world::Box, 0, {1, 0.5f, 1}, btVector3(4, 0.5f, 4), &noInertia);
             world::WorldObject& box = *world::worldObjects.back();
             world::setWorldMatrix(box, movedBy(box, 0, 2, 0));
             world::resetToStart(box);
         }},
    };
    for (const Row& row : rows) {
        // A new world for each row, so bodies made by the row before are not checked again.
        SetUp();
        SCOPED_TRACE(row.what);
        row.make();
        const btScalar g = gContactBreakingThreshold;
        for (const world::WorldObject* object : world::worldObjects) {
            const btRigidBody& body = *object->body;
            // Active bodies are refreshed by the next step anyway, and the ground plane has no
            // finite box to compare.
            if (body.isActive() || object->shapeType == world::Plane) continue;
            btVector3 lo, hi;
            // The tight box at the body's present pose, worked out afresh to hold against the
            // stored one.
            body.getCollisionShape()->getAabb(body.getWorldTransform(), lo, hi);
            const btBroadphaseProxy& proxy = *body.getBroadphaseHandle();
            for (int axis = 0; axis < 3; ++axis) {
                // The stored box may be larger but not smaller. One left at the old pose fails on
                // the axis of the move, and one without the threshold fails on every side.
                EXPECT_LE(proxy.m_aabbMin[axis], lo[axis] - g) << axis;
                EXPECT_GE(proxy.m_aabbMax[axis], hi[axis] + g) << axis;
            }
        }
    }
}

// Rays find bodies through the stored bounds, so stale ones would let a ray pass through the cube
// at its new place. The first ray looks there, at x = 5; the second looks at the old place, x = 2,
// and must reach the ground.
TEST_F(FreshWorld, RaysMeetASleepingCubeWhereOurCodeMovedIt) {
    world::WorldObject& cube = sleepingCube(2, 2);
    world::setWorldMatrix(cube, movedBy(cube, 3, 0, 0));
    // The cube must still be asleep, because an awake one would be refreshed by the step and prove
    // nothing.
    ASSERT_FALSE(cube.body->isActive());
    const struct {
        float x;
        const btCollisionObject* hit;
    } rays[] = {{5, cube.body}, {2, world::worldObjects[0]->body}};
    for (const auto& r : rays) {
        SCOPED_TRACE(r.x);
        btCollisionWorld::ClosestRayResultCallback ray(btVector3(r.x, 3, 2), btVector3(r.x, -1, 2));
        world::dynamicsWorld->rayTest(ray.m_rayFromWorld, ray.m_rayToWorld, ray);
        ASSERT_TRUE(ray.hasHit());
        EXPECT_EQ(ray.m_collisionObject, r.hit);
    }
    // And a step later, still asleep, still there.
    runFrames(1);
    btCollisionWorld::ClosestRayResultCallback ray(btVector3(5, 3, 2), btVector3(5, -1, 2));
    world::dynamicsWorld->rayTest(ray.m_rayFromWorld, ray.m_rayToWorld, ray);
    EXPECT_EQ(ray.m_collisionObject, cube.body);
}

// Ids are matched exactly, including case and spaces. A count of 0 is a silent false, and the id
// test succeeds without adding an object.
TEST_F(FreshWorld, SpawnByIdTable) {
    struct Row {
        const wchar_t* id;
        uint32_t count;
        bool result;
        size_t added;
        const wchar_t* printed;
    };
    const Row rows[] = {
        {L"cube", 3, true, 3, nullptr},
        {L"cube", 0, false, 0, nullptr},
        {L"test", 1, true, 0, L"callback test"},
        {L"Cube", 1, false, 0, L"Unrecognized object id: 'Cube'"},
        {L"cube ", 1, false, 0, L"Unrecognized object id: 'cube '"},
        {L"", 2, false, 0, L"Unrecognized object id: ''"},
    };
    for (const Row& row : rows) {
        SetUp();
        SCOPED_TRACE(testing::Message() << platform::toUtf8(row.id) << " x" << row.count);
        EXPECT_EQ(world::spawnObjectsById(row.id, row.count, 2, 0.3f, 4), row.result);
        // The 2 are the ground and the player.
        EXPECT_EQ(world::worldObjects.size(), 2 + row.added);
        const core::ConsoleOutput& c = core::consoleOutput;
        if (row.printed) {
            // One line even for the unknown id with a count of 2: the complaint is not repeated
            // for each copy.
            ASSERT_EQ(c.outputLines.size(), 1u);
            EXPECT_NE(c.outputLines[0].find(row.printed), std::wstring::npos);
        } else {
            EXPECT_TRUE(c.outputLines.empty());
        }
    }
}

// Spawning does not look for free space: both cubes start at the same point, and the solver pushes
// them apart while stepping.
TEST_F(FreshWorld, SpawnedCubesAppendInOrderAndOverlappingOnesPushApart) {
    ASSERT_TRUE(world::spawnObjectsById(L"cube", 2, 0, 0.3f, 0));
    ASSERT_EQ(world::worldObjects.size(), 4u);
    world::WorldObject& first = *world::worldObjects[2];
    world::WorldObject& second = *world::worldObjects[3];
    EXPECT_EQ(first.kind, world::Dynamic);
    EXPECT_FLOAT_EQ(first.mass, 10.0f);
    EXPECT_EQ(positionOf(first), positionOf(second));
    runFrames(60);
    // At least half an edge between the centres, which leaves open the direction and how far they
    // slide.
    EXPECT_GT(positionOf(first).distance(positionOf(second)), 0.3f);
    EXPECT_EQ(world::worldObjects.size(), 4u);
}

TEST_F(FreshWorld, FirstRegisteredKindWins) {
    static int calls = 0;
    // Set again here because a static keeps its value when the test is repeated in one process.
    calls = 0;
    // Returns true if it is ever called, so the result alone would not tell the two cube functions
    // apart; the count and the added object do.
    world::registerObjectKind(L"cube", [](std::wstring, float, float, float) { return ++calls > 0; });
    world::registerObjectKind(L"marker",
                              [](std::wstring id, float, float, float) { return id == L"marker" && ++calls; });
    EXPECT_TRUE(world::spawnObjectsById(L"cube", 1, 0, 1, 0));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(world::worldObjects.size(), 3u);
    EXPECT_TRUE(world::spawnObjectsById(L"marker", 2, 0, 1, 0));
    // The function is called once for each of the two copies asked for.
    EXPECT_EQ(calls, 2);
    // The built-in function answers only its own two ids.
    EXPECT_FALSE(world::spawnBuiltinObject(L"marker", 0, 0, 0));
}

// Lets the first allocation fail, then the second, and so on, and after each failure checks that
// the lists and the count of live allocations are as before. The loop ends with the first spawn
// that gets all its memory.
TEST_F(FreshWorld, SpawnOutOfMemoryAppendsNothingAndLeaksNothing) {
    const int collisionObjects = world::dynamicsWorld->getNumCollisionObjects();
    for (int32_t failAt = 0;; ++failAt) {
        const int64_t live = world::liveAllocations;
        world::allocationsBeforeFailure = failAt;
        const bool spawned = world::spawnBuiltinObject(L"cube", 0, 2, 0);
        // The count drops below 0 when the failure strikes. At failAt 4 the four allocations use
        // it up to exactly 0 and nothing has failed.
        const bool stillPending = world::allocationsBeforeFailure >= 0;
        // Switched off before the checks, so that nothing they do can run into the failure.
        world::allocationsBeforeFailure = -1;
        if (stillPending) {
            // Every allocation has had its turn to fail: motion state, object, shape, body.
            EXPECT_TRUE(spawned);
            EXPECT_EQ(failAt, 4);
            EXPECT_EQ(world::worldObjects.size(), 3u);
            break;
        }
        SCOPED_TRACE(failAt);
        EXPECT_FALSE(spawned);
        EXPECT_EQ(world::worldObjects.size(), 2u);
        EXPECT_EQ(world::dynamicsWorld->getNumCollisionObjects(), collisionObjects);
        EXPECT_EQ(world::liveAllocations, live);
        // Ends the loop if spawning keeps failing for some other reason.
        ASSERT_LT(failAt, 20);
    }
    // The console reports a failed spawn as a false result, nothing more.
    world::allocationsBeforeFailure = 0;
    EXPECT_FALSE(world::spawnObjectsById(L"cube", 1, 0, 2, 0));
    world::allocationsBeforeFailure = -1;
    // Stepping would stumble over a half-made body left in the world.
    runFrames(5);
}

}  // namespace
