// The physics world as start-up leaves it, and the fixed-step frame.
#include "core/game_state.h"
#include "world_fixture.h"

#include <cmath>

namespace {

using world_test::FreshWorld;

TEST_F(FreshWorld, StartsWithGroundThenPlayerAndTheTwoKinds) {
    ASSERT_EQ(world::worldObjects.size(), 2u);
    EXPECT_EQ(world::dynamicsWorld->getNumCollisionObjects(), 2);
    EXPECT_EQ(core::debugToggles.selectedObjectIndex, 1);
    EXPECT_EQ(world::playerObject, world::worldObjects[1]);

    const world::WorldObject& ground = *world::worldObjects[0];
    EXPECT_EQ(ground.kind, world::Static);
    EXPECT_EQ(ground.shapeType, world::Plane);
    EXPECT_EQ(ground.body->getInvMass(), 0.0f);
    const world::WorldObject& player = *world::playerObject;
    EXPECT_EQ(player.kind, world::Character);
    EXPECT_EQ(player.shapeType, world::Cylinder);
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
    ASSERT_TRUE(ray.hasHit());
    EXPECT_EQ(ray.m_collisionObject, world::worldObjects[0]->body);
    EXPECT_NEAR(ray.m_hitPointWorld.y(), 0.0f, 1e-5f);
    EXPECT_EQ(positionOf(*world::worldObjects[0]), btVector3(0, -1, 0));
}

TEST_F(FreshWorld, PlayerRestsUprightOnTheGroundAfterASecond) {
    runFrames(60);
    const btTransform& t = world::playerObject->body->getWorldTransform();
    EXPECT_NEAR(t.getOrigin().y(), 0.3f, 0.01f);
    EXPECT_NEAR(t.getOrigin().x(), 1.0f, 1e-3f);
    EXPECT_NEAR(t.getOrigin().z(), -1.0f, 1e-3f);
    // Only turning about y is allowed: the cylinder's axis stays vertical.
    EXPECT_NEAR(t.getBasis().getColumn(1).y(), 1.0f, 1e-5f);
    EXPECT_NEAR(world::playerObject->body->getLinearVelocity().length(), 0.0f, 0.05f);
}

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
        SetUp();
        for (int i = 0; i < row.frames; ++i) {
            // Told before the step: the time its whole steps simulate.
            const uint64_t before = world::internalStepCount;
            const btScalar foreseen = world::steppedSeconds(row.frame);
            world::stepPhysics(row.frame);
            EXPECT_EQ(foreseen, btScalar(world::internalStepCount - before) * world::physicsTuning.fixedStep)
                << "frame " << row.frame << " #" << i;
        }
        EXPECT_EQ(world::internalStepCount, row.steps) << "frame " << row.frame << " x" << row.frames;
    }
}

TEST(WorldWithoutPhysics, StepAndResetDoNothing) {
    world::destroyPhysics();
    world::stepPhysics(1.0 / 60.0);
    world::resetAllObjects();
    EXPECT_EQ(world::worldObjectCount(), 0u);
    EXPECT_EQ(world::dynamicsWorld, nullptr);
}

TEST(WorldOutOfMemory, InitPhysicsFailsCleanlyAtEveryAllocation) {
    // Fail each allocation of the start-up step in turn, until one run gets through.
    for (int32_t failAt = 0;; ++failAt) {
        world::destroyPhysics();
        const int64_t live = world::liveAllocations;
        world::allocationsBeforeFailure = failAt;
        const Status status = world::initPhysics();
        const bool stillPending = world::allocationsBeforeFailure >= 0;
        world::allocationsBeforeFailure = -1;
        if (stillPending) {
            ASSERT_EQ(status, kStatusOk) << failAt;
            EXPECT_GT(failAt, 8);
            break;
        }
        EXPECT_EQ(status, kStatusOutOfMemory) << failAt;
        EXPECT_EQ(world::dynamicsWorld, nullptr) << failAt;
        EXPECT_TRUE(world::worldObjects.empty()) << failAt;
        EXPECT_EQ(world::playerObject, nullptr) << failAt;
        EXPECT_EQ(world::liveAllocations, live) << failAt;
        ASSERT_LT(failAt, 100);
    }
    world::destroyPhysics();
}

}  // namespace
