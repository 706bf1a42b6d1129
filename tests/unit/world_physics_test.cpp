// The physics world as start-up leaves it, and the fixed-step frame.
#include "core/game_state.h"
#include "world_fixture.h"

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {

using world_test::FreshWorld;

// The tests drive the physics world through its namespace-level globals, with the fixture building
// a new world for each test and again inside loops that need a clean start. They check the
// start-up contents, turn frame times into fixed steps, and make start-up fail at one allocation
// after another. Two helpers flatten the bodies and contacts into plain vectors, so that whole
// simulations can be compared word by word. The closing test uses both to hold two shortcuts for
// sleeping bodies against Bullet's own step, scene by scene. The two tests without the fixture
// call destroyPhysics first, so they don't depend on what ran before.
TEST_F(FreshWorld, StartsWithGroundThenPlayerAndTheTwoKinds) {
    // This has to stop the test on failure, because the lines below index elements 0 and 1.
    ASSERT_EQ(world::worldObjects.size(), 2u);
    EXPECT_EQ(world::dynamicsWorld->getNumCollisionObjects(), 2);
    EXPECT_EQ(core::debugToggles.selectedObjectIndex, 1);
    EXPECT_EQ(world::playerObject, world::worldObjects[1]);

    const world::WorldObject& ground = *world::worldObjects[0];
    EXPECT_EQ(ground.kind, world::Static);
    EXPECT_EQ(ground.shapeType, world::Plane);
    // Bullet stores the inverse mass, and zero there means that no force or impulse can move the
    // body.
    EXPECT_EQ(ground.body->getInvMass(), 0.0f);
    const world::WorldObject& player = *world::playerObject;
    EXPECT_EQ(player.kind, world::Character);
    EXPECT_EQ(player.shapeType, world::Cylinder);
    // The mass is recovered from its inverse: 1 / 0.01 gives 100, hence the comparison with float
    // tolerance.
    EXPECT_FLOAT_EQ(1.0f / player.body->getInvMass(), 100.0f);
    EXPECT_EQ(positionOf(player), btVector3(1.0f, 0.3f, -1.0f));

    ASSERT_EQ(world::objectKinds.size(), 2u);
    EXPECT_EQ(world::objectKinds[0].id, L"test");
    EXPECT_EQ(world::objectKinds[1].id, L"cube");

    const btVector3 gravity = world::dynamicsWorld->getGravity();
    EXPECT_EQ(gravity, btVector3(0, -10, 0));
    EXPECT_EQ(world::dynamicsWorld->getDebugDrawer()->getDebugMode(), btIDebugDraw::DBG_DrawWireframe);
}

TEST_F(FreshWorld, GroundSurfaceIsThePlaneYZero) {
    // Away from the player, straight down.
    btCollisionWorld::ClosestRayResultCallback ray(btVector3(-5, 5, 7), btVector3(-5, -5, 7));
    world::dynamicsWorld->rayTest(ray.m_rayFromWorld, ray.m_rayToWorld, ray);
    // Without a hit the callback's object pointer stays null and its hit point is never filled in,
    // so the checks below would mean nothing.
    ASSERT_TRUE(ray.hasHit());
    EXPECT_EQ(ray.m_collisionObject, world::worldObjects[0]->body);
    EXPECT_NEAR(ray.m_hitPointWorld.y(), 0.0f, 1e-5f);
    // The body's origin lies one unit below the surface that the ray just hit at y 0. The ground
    // height therefore can't be read from the body's position.
    EXPECT_EQ(positionOf(*world::worldObjects[0]), btVector3(0, -1, 0));
}

TEST_F(FreshWorld, PlayerRestsUprightOnTheGroundAfterASecond) {
    runFrames(60);
    // This is a reference into the live body, so it shows the pose after the frames above. The
    // player started at y 0.3 and is expected still there, so the start pose is already the
    // resting one.
    const btTransform& t = world::playerObject->body->getWorldTransform();
    EXPECT_NEAR(t.getOrigin().y(), 0.3f, 0.01f);
    EXPECT_NEAR(t.getOrigin().x(), 1.0f, 1e-3f);
    EXPECT_NEAR(t.getOrigin().z(), -1.0f, 1e-3f);
    // Only turning about y is allowed: the cylinder's axis stays vertical.
    EXPECT_NEAR(t.getBasis().getColumn(1).y(), 1.0f, 1e-5f);
    EXPECT_NEAR(world::playerObject->body->getLinearVelocity().length(), 0.0f, 0.05f);
}

// A step is 1/240 s here: a frame of 1/60 s holds four. The time left over after the whole steps
// is carried into the next frame, except that a frame worth more than ten steps loses the excess.
TEST_F(FreshWorld, FrameRunsWholeFixedStepsAtMostTen) {
    struct Row {
        double frame;
        int frames;
        uint64_t steps;
    };
    const Row rows[] = {
        {0.1, 1, 10},         // 24 steps' worth, clamped to 10
        {1.0, 1, 10},         // a very long frame loses the rest
        {1.0 / 60.0, 1, 4},   // the usual frame
        {1.0 / 120.0, 1, 2},  //
        {1.0 / 480.0, 1, 0},  // too short: the time is kept...
        {1.0 / 480.0, 2, 1},  // ...and the second frame completes a step
        {0.0, 5, 0},          //
    };
    for (const Row& row : rows) {
        // The expected totals count from zero, so each row needs a fresh world and a fresh step
        // counter.
        SetUp();
        for (int i = 0; i < row.frames; ++i) {
            // Told before the step: the time its whole steps simulate.
            const uint64_t before = world::internalStepCount;
            // This has to be asked before stepPhysics, which uses up the carried time the answer
            // depends on. With frames of 1/480 s the first answer is 0 and the second is one full
            // step.
            const btScalar foreseen = world::steppedSeconds(row.frame);
            world::stepPhysics(row.frame);
            // The comparison is exact on purpose: the forecast must equal the step count times the
            // fixed step to the last bit, such as 4 times the step for a 1/60 s frame.
            EXPECT_EQ(foreseen, btScalar(world::internalStepCount - before) * world::physicsTuning.fixedStep)
                << "frame " << row.frame << " #" << i;
        }
        EXPECT_EQ(world::internalStepCount, row.steps) << "frame " << row.frame << " x" << row.frames;
    }
}

TEST(WorldWithoutPhysics, StepAndResetDoNothing) {
    world::destroyPhysics();
    // With no world there is nothing to step or reset, and both calls must return without creating
    // anything.
    world::stepPhysics(1.0 / 60.0);
    world::resetAllObjects();
    EXPECT_EQ(world::worldObjectCount(), 0u);
    EXPECT_EQ(world::dynamicsWorld, nullptr);
}

// A failed start-up must leave the globals empty and give back whatever it had allocated. The loop
// ends with the first run in which the armed failure is never reached, so the number of
// allocations isn't written down here.
TEST(WorldOutOfMemory, InitPhysicsFailsCleanlyAtEveryAllocation) {
    // Fail each allocation of the start-up step in turn, until one run gets through.
    for (int32_t failAt = 0;; ++failAt) {
        world::destroyPhysics();
        // Taken after the teardown, this is the level that a failed start-up has to return to.
        const int64_t live = world::liveAllocations;
        world::allocationsBeforeFailure = failAt;
        const Status status = world::initPhysics();
        // The counter drops below zero once the failure has fired, so a value of zero or more
        // means that start-up finished first. It must be read before the next line overwrites it.
        const bool stillPending = world::allocationsBeforeFailure >= 0;
        // Minus one disarms the failure, so that later allocations, in this loop or in other
        // tests, go through.
        world::allocationsBeforeFailure = -1;
        if (stillPending) {
            ASSERT_EQ(status, kStatusOk) << failAt;
            // If start-up never consulted the counter, the very first run would succeed with
            // failAt at 0 and the loop would prove nothing. Requiring more than 8 rules that out.
            EXPECT_GT(failAt, 8);
            break;
        }
        EXPECT_EQ(status, kStatusOutOfMemory) << failAt;
        EXPECT_EQ(world::dynamicsWorld, nullptr) << failAt;
        EXPECT_TRUE(world::worldObjects.empty()) << failAt;
        EXPECT_EQ(world::playerObject, nullptr) << failAt;
        EXPECT_EQ(world::liveAllocations, live) << failAt;
        // The loop has no other bound, so this stops it if start-up keeps failing whatever the
        // counter says.
        ASSERT_LT(failAt, 100);
    }
    world::destroyPhysics();
}

// Every body's transforms (its own and its motion state's), velocities and broad-phase bounds.
std::vector<float> motionOfAll() {
    std::vector<float> out;
    // Each object adds 37 floats in a fixed order: 12 for each of the two transforms, 4 for each
    // of the three axes, and the activation state. Equal positions in two recordings thus mean the
    // same quantity, as long as the object lists match.
    for (const world::WorldObject* object : world::worldObjects) {
        const btRigidBody& b = *object->body;
        const btTransform* transforms[] = {&b.getWorldTransform(), &object->motionState->m_graphicsWorldTrans};
        for (const btTransform* t : transforms)
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) out.push_back(t->getBasis()[i][j]);
                out.push_back(t->getOrigin()[i]);
            }
        const btBroadphaseProxy& proxy = *b.getBroadphaseHandle();
        for (int i = 0; i < 3; ++i)
            for (float v :
                 {b.getLinearVelocity()[i], b.getAngularVelocity()[i], proxy.m_aabbMin[i], proxy.m_aabbMax[i]})
                out.push_back(v);
        // Activation states are small integers, which a float holds exactly.
        out.push_back(float(b.getActivationState()));
    }
    return out;
}

// Everything a step may change, as bits: each body's transforms (its own, its interpolation one,
// its motion state's), velocities, forces, activation, deactivation time, hit fraction and
// broad-phase bounds; every manifold in the dispatcher's order with its points; the contact lists.
std::vector<uint32_t> stateOfAll() {
    // The words are copied bit by bit from btScalar, which works only while Bullet is built with
    // single precision.
    static_assert(sizeof(btScalar) == sizeof(uint32_t));
    std::vector<uint32_t> out;
    // Comparing bits is stricter than comparing floats: 0.0 and -0.0 count as different, while a
    // NaN equals another with the same bits.
    auto put = [&out](btScalar v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        out.push_back(bits);
    };
    auto putVector = [&put](const btVector3& v) {
        // btVector3 has a fourth component, which is left out because it isn't part of the
        // position or direction.
        for (int i = 0; i < 3; ++i) put(v[i]);
    };
    auto putTransform = [&putVector](const btTransform& t) {
        for (int i = 0; i < 3; ++i) putVector(t.getBasis()[i]);
        putVector(t.getOrigin());
    };
    for (const world::WorldObject* object : world::worldObjects) {
        const btRigidBody& b = *object->body;
        putTransform(b.getWorldTransform());
        putTransform(b.getInterpolationWorldTransform());
        putTransform(object->motionState->m_graphicsWorldTrans);
        for (const btVector3* v : {&b.getLinearVelocity(), &b.getAngularVelocity(), &b.getInterpolationLinearVelocity(),
                                   &b.getInterpolationAngularVelocity(), &b.getTotalForce(), &b.getTotalTorque(),
                                   &b.getBroadphaseHandle()->m_aabbMin, &b.getBroadphaseHandle()->m_aabbMax})
            putVector(*v);
        put(b.getDeactivationTime());
        put(b.getHitFraction());
        out.push_back(uint32_t(b.getActivationState()));
    }
    btDispatcher* dispatcher = world::dynamicsWorld->getDispatcher();
    // Addresses differ from one world to the next, so points are numbered in the order the
    // manifolds list them, and contact lists are recorded through these numbers.
    std::map<const btManifoldPoint*, uint32_t> pointNumbers;
    for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
        const btPersistentManifold& m = *dispatcher->getManifoldByIndexInternal(i);
        // Bodies are named by their index in the world for the same reason: pointers would never
        // match between runs.
        out.push_back(uint32_t(m.getBody0()->getWorldArrayIndex()));
        out.push_back(uint32_t(m.getBody1()->getWorldArrayIndex()));
        out.push_back(uint32_t(m.getNumContacts()));
        for (int j = 0; j < m.getNumContacts(); ++j) {
            const btManifoldPoint& p = m.getContactPoint(j);
            // Since C++17 the right side of an assignment is evaluated first, so the size is read
            // before the new entry exists and the numbering starts at 0.
            pointNumbers[&p] = uint32_t(pointNumbers.size());
            for (const btVector3* v : {&p.m_localPointA, &p.m_localPointB, &p.m_positionWorldOnA, &p.m_positionWorldOnB,
                                       &p.m_normalWorldOnB, &p.m_lateralFrictionDir1, &p.m_lateralFrictionDir2})
                putVector(*v);
            for (btScalar v : {p.m_distance1, p.m_combinedFriction, p.m_combinedRestitution, p.m_appliedImpulse,
                               p.m_appliedImpulseLateral1, p.m_appliedImpulseLateral2})
                put(v);
            out.push_back(uint32_t(p.m_lifeTime));
        }
    }
    // This has to follow the manifold loop, which fills pointNumbers.
    for (const world::WorldObject* object : world::worldObjects) {
        const auto* manifolds = world::contactManifoldsByObject.find(object->body);
        const auto* points = world::contactPointsByObject.find(object->body);
        // All bits set means that the body has no entry at all, which is kept apart from an entry
        // with an empty list, recorded as 0.
        out.push_back(manifolds ? uint32_t(manifolds->size()) : ~0u);
        if (manifolds)
            for (const btPersistentManifold* m : *manifolds) out.push_back(uint32_t(m->m_index1a));
        out.push_back(points ? uint32_t(points->size()) : ~0u);
        // The lookup throws if a list holds a point that isn't in a current manifold, so a stale
        // pointer ends the test instead of being recorded.
        if (points)
            for (const btManifoldPoint* p : *points) out.push_back(pointNumbers.at(p));
    }
    return out;
}

// Bodies at rest keep still through whatever wakes them or passes them by: a body falling on
// them, beside them, sliding into them or swept past them, a sensor taken from among them, one
// kept awake by a platform, a change of gravity, a reset, a push by our code, a platform or a
// sensor moving through. Each scene runs in three worlds: Bullet's own step, the step that leaves
// sleeping bodies unpredicted, and the one that walks only awake bodies while nothing awake
// reaches a sleeping one. All three move every body alike; the last two agree on every bit a step
// changes, after every frame.
TEST_F(FreshWorld, StepsThatSkipSleepingBodiesMoveThemAsBulletDoes) {
    // The scenes are plain function pointers, so their lambdas can't capture. wake runs once after
    // the bodies have gone to sleep, and eachFrame ahead of each recorded step.
    struct Row {
        const char* what;
        void (*wake)();
        void (*eachFrame)(int frame);
        void (*before)() = nullptr;  // ahead of the bodies at rest
    };
    // Being static, this and kStill can be used inside the captureless lambdas. It names the
    // scene's extra object, which the sleep check passes over.
    static world::WorldObject* mover = nullptr;
    static const btVector3 kStill(0, 0, 0);
    const Row rows[] = {
        {"nothing", [] {}, nullptr},
        {"a cube dropped on them", [] { world::spawnBuiltinObject(L"cube", 0.2f, 2, 0.1f); }, nullptr},
        {"a cube dropped beside them", [] { world::spawnBuiltinObject(L"cube", 2.5f, 1, 0); }, nullptr},
        {"a cube sliding into them",
         [] {
             world::spawnBuiltinObject(L"cube", 2.5f, 0.35f, 0);
             world::worldObjects.back()->body->setLinearVelocity(btVector3(-4, 0, 0));
         },
         nullptr},
        {"a cube shot past them, swept wide",
         [] {
             // The sweep reaches them, its bounds do not.
             world::spawnBuiltinObject(L"cube", 3, 0.35f, 1.0f);
             // At 80 units a second a 1/240 s step covers a third of a unit, well past the 0.01
             // threshold that turns the sweep on. The sphere of radius 0.9 around z 1 reaches z
             // 0.1, inside the resting cubes, whose sides end at 0.3.
             btRigidBody& body = *world::worldObjects.back()->body;
             body.setCcdMotionThreshold(0.01f);
             body.setCcdSweptSphereRadius(0.9f);
             body.setLinearVelocity(btVector3(-80, 0, 0));
         },
         nullptr},
        {"a sensor taken away from among them",
         [] {
             btTransform t = mover->body->getWorldTransform();
             t.setOrigin(btVector3(0, 5, 0));
             mover->body->setWorldTransform(t);
         },
         nullptr,
         [] {
             ASSERT_TRUE(
                 world::appendWorldObject(world::Sensor, world::Box, 0, {1, 1, 1}, btVector3(0, 0.5f, 0), &kStill));
             mover = world::worldObjects.back();
         }},
        {"gravity turned",
         [] {
             // The tuning is a global that outlives the world, which is why each run ends by
             // putting the defaults back.
             world::physicsTuning.gravity = -4;
             world::applyGravity();
         },
         nullptr},
        {"a reset", [] { world::resetAllObjects(); }, nullptr},
        {"a push",
         [] {
             // Index 3 is the middle cube of the row, the one carrying the stacked cube: ground,
             // player and the cube at x -0.6 come before it. In Bullet this impulse changes the
             // velocity without waking the body, so the next line reports the change.
             world::worldObjects[3]->body->applyCentralImpulse(btVector3(30, 0, 0));
             world::bodiesChanged();
         },
         nullptr},
        {"a platform moving through",
         [] {
             const btVector3 none(0, 0, 0);
             ASSERT_TRUE(world::appendWorldObject(world::Kinematic, world::Box, 0, {0.5f, 0.1f, 0.3f},
                                                  btVector3(0, 0.1f, 2.5f), &none));
             mover = world::worldObjects.back();
         },
         [](int frame) {
             btTransform t = mover->body->getWorldTransform();
             // The platform covers 0.02 per frame, so it reaches the cubes' centre line at frame
             // 125 and ends near z -2.3.
             t.setOrigin(btVector3(0, 0.1f, 2.5f - 0.02f * float(frame)));
             // Bullet reads a kinematic body's pose from its motion state at every step, so the
             // move is made there and not on the body.
             mover->motionState->setWorldTransform(t);
         }},
        {"a cube on a platform standing still",
         [] {
             ASSERT_TRUE(world::appendWorldObject(world::Kinematic, world::Box, 0, {0.5f, 0.1f, 0.5f},
                                                  btVector3(3, 0.1f, 0), &kStill));
             world::spawnBuiltinObject(L"cube", 3, 0.6f, 0);
         },
         nullptr},
        {"a sensor falling through",
         [] {
             ASSERT_TRUE(world::appendWorldObject(world::Sensor, world::Box, 1, {0.5f, 0.2f, 0.5f}, btVector3(0, 2, 0),
                                                  nullptr));
         },
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<float> motion[3];
        std::vector<uint32_t> state[3];
        uint64_t skipped[3] = {};
        for (int run = 0; run < 3; ++run) {
            SetUp();
            mover = nullptr;
            // SetUp has replaced the world, so the pointer is fetched again and both switches are
            // set again in each run.
            auto* stepped = static_cast<world::SteppedWorld*>(world::dynamicsWorld);
            // Run 0 is Bullet's own step, run 1 only drops the prediction of sleeping bodies, and
            // run 2 also skips them.
            stepped->predictSleepingBodies = run == 0;
            stepped->skipSleepingBodies = run == 2;
            if (row.before) row.before();
            // Three in a row touching and a stack of two, dropped a little so that they settle.
            for (float x : {-0.6f, 0.0f, 0.6f}) world::spawnBuiltinObject(L"cube", x, 0.35f, 0);
            world::spawnBuiltinObject(L"cube", 0, 1.0f, 0);
            for (int frame = 0; frame < 300; ++frame) {
                world::stepPhysics(1.0 / 60.0);
                // Run 0 is held to the motion alone. The full state is collected for runs 1 and 2,
                // which must agree on all of it.
                if (run > 0) {
                    const std::vector<uint32_t> now = stateOfAll();
                    state[run].insert(state[run].end(), now.begin(), now.end());
                }
            }
            // Objects 0 and 1 are the ground and the player. If a cube were still awake, the scene
            // would no longer test sleeping bodies, so the test stops here.
            for (size_t i = 2; i < world::worldObjects.size(); ++i) {
                if (world::worldObjects[i] == mover) continue;
                ASSERT_EQ(world::worldObjects[i]->body->getActivationState(), ISLAND_SLEEPING) << i;
            }
            runFrames(30);
            row.wake();
            for (int frame = 0; frame < 240; ++frame) {
                // The platform is moved before the step, so that the step sees its new pose.
                if (row.eachFrame) row.eachFrame(frame);
                world::stepPhysics(1.0 / 60.0);
                const std::vector<float> now = motionOfAll();
                motion[run].insert(motion[run].end(), now.begin(), now.end());
                if (run > 0) {
                    const std::vector<uint32_t> all = stateOfAll();
                    state[run].insert(state[run].end(), all.begin(), all.end());
                }
            }
            // The counter belongs to this run's world, so it is read before the next SetUp
            // replaces that world.
            skipped[run] = stepped->stepsSkippingSleepingBodies;
            world::physicsTuning = world::PhysicsTuning{};
        }
        for (int run = 1; run < 3; ++run) {
            // memcmp below reads as many bytes from both recordings as the first one holds, so
            // their lengths must match first.
            ASSERT_EQ(motion[0].size(), motion[run].size());
            EXPECT_EQ(std::memcmp(motion[0].data(), motion[run].data(), motion[0].size() * sizeof(float)), 0) << run;
        }
        EXPECT_EQ(skipped[1], 0u);
        // A run is 300 + 30 + 240 = 570 frames of four steps, 2280 in all. The bound shows that
        // the shortcut was really taken; otherwise run 2 would merely repeat run 1.
        EXPECT_GT(skipped[2], 300u);  // most steps, asleep or not
        ASSERT_EQ(state[1].size(), state[2].size());
        // Searching by hand gives the index of the first differing word, which leads back to the
        // frame and the field. The equal sizes checked above let one bound serve both vectors.
        size_t first = 0;
        while (first < state[1].size() && state[1][first] == state[2][first]) ++first;
        EXPECT_EQ(first, state[1].size()) << "first difference at word " << first;
    }
}

}  // namespace
