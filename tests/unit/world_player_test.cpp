// The player controller and the moving platforms in the level's real Bullet world: support,
// riding, walking, jumping, the 36-degree rule, the console's lock, the platform clock.
#include "core/paths.h"
#include "core/settings.h"
#include "model/model.h"
#include "platform/platform.h"
#include "world_fixture.h"

#include <cmath>
#include <memory>

namespace {

// The tests put the player and the platforms of a loaded level into chosen places, run the
// controller with made-up input, and read back velocities, move state and animation clip. Where
// physics matters, a frame moves the platforms, then the player, then the world; where the
// controller's own output matters, the physics step is left out. The support rules are tested on
// hand-made contacts passed straight to the ground search, and the state table as a plain
// function. The state lives in globals, so the level fixture resets it before and after each test.
constexpr double kDt = 1.0 / 60.0;
constexpr double kPi = 3.14159265358979323846;

using world_test::FreshWorld;

// The tests rely on the object order: 0 ground, 1 player, 2 a static body used as a wall, 3 the
// turning platform, 4 the one sliding along z, 5 the one moving up and down, 6 to 9 the falling
// boxes.
struct Level : FreshWorld {
    void SetUp() override {
        // The base class goes first because startScene adds the level to the world it builds,
        // taking it from two objects to ten.
        FreshWorld::SetUp();
        core::baseFolder = platform::fromUtf8(BRIMVALE_BUILD_DIR);
        model::loadStartingFiles();
        // Controller, clock and camera are globals, so they are set to their defaults before the
        // scene starts from them.
        world::playerCharacter = world::PlayerCharacter{};
        world::platformTime = 0.0;
        world::camera = world::Camera{};
        world::startScene();
        // Heading 0: forward is +x, left is +z.
        world::camera.heading = 0.0f;
    }
    void TearDown() override {
        // The rig holds a pointer to the player object, so it is cleared before the base class
        // takes the world down.
        world::cameraRig = world::CameraRig{};
        world::camera = world::Camera{};
        world::playerCharacter = world::PlayerCharacter{};
        world::platformTime = 0.0;
        model::playerModel = model::Model{};
        core::baseFolder.clear();
        FreshWorld::TearDown();
    }

    static btRigidBody& player() { return *world::playerObject->body; }
    static world::WorldObject& object(size_t i) { return *world::worldObjects[i]; }

    // One running frame as the frame driver orders it.
    static void frame(const world::MoveInput& in = {}, double dt = kDt) {
        // updatePlayer turns platform motion and input into the player's velocity, which
        // stepPhysics then integrates. Tests that check the exact velocity call updatePlayer
        // alone, before contacts and gravity can change it.
        world::updatePlatforms(dt);
        world::updatePlayer(dt, in);
        world::stepPhysics(dt);
    }
    static void frames(int n, const world::MoveInput& in = {}) {
        for (int i = 0; i < n; ++i) frame(in);
    }
    static void place(world::WorldObject& o, btVector3 at) {
        const btTransform t(btQuaternion::getIdentity(), at);
        // The pose is kept in both the body and its motion state, so both are written. Clearing
        // the velocities keeps the motion of an earlier row out of the next one.
        o.body->setCenterOfMassTransform(t);
        o.motionState->setWorldTransform(t);
        o.body->setLinearVelocity(btVector3(0, 0, 0));
        o.body->setAngularVelocity(btVector3(0, 0, 0));
    }
    // The falling boxes out of the way, at rest far from everything.
    static void parkFallingBoxes() {
        // The boxes end up at x 32, 34, 36 and 38, apart from one another and far from the
        // platforms.
        for (size_t i = 6; i < 10; ++i) place(object(i), btVector3(20.0f + 2.0f * float(i), 0.3f, 20));
    }
    // The player faces along its local z axis, so with no rotation this is +z.
    static btVector3 forwardAxis() { return quatRotate(player().getOrientation(), btVector3(0, 0, 1)); }
};

TEST_F(Level, SceneStartBuildsTheLevelInOrder) {
    // The other tests index these objects by number, so a change in count or order has to show up
    // here first.
    ASSERT_EQ(world::worldObjects.size(), 10u);
    const int32_t kinds[] = {world::Static,    world::Character, world::StaticCcd, world::Kinematic, world::Kinematic,
                             world::Kinematic, world::Dynamic,   world::Dynamic,   world::Dynamic,   world::Dynamic};
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(object(i).kind, kinds[i]) << i;
    EXPECT_EQ(positionOf(object(4)), btVector3(3, 1, 0));
    EXPECT_EQ(object(9).mass, 10.0f);
    EXPECT_EQ(world::cameraRig.target, world::playerObject);
    EXPECT_FALSE(model::playerModel.mesh.positions.empty());
}

TEST_F(Level, PlatformsFollowTheClockWhichResetsAfterAFullTurn) {
    // The clock runs in radians at pi/2 per second, so a full turn takes four seconds.
    world::updatePlatforms(1.0);  // a quarter turn: pi / 2
    EXPECT_DOUBLE_EQ(world::platformTime, kPi / 2);
    EXPECT_NEAR(positionOf(object(4)).z(), 1.0f, 1e-6f);
    EXPECT_NEAR(positionOf(object(5)).y(), 0.5f, 1e-6f);
    const graphics::Matrix turning = world::getWorldMatrix(object(3));
    EXPECT_NEAR(turning.m[2], -1.0f, 1e-6f);  // the x axis turned to -z
    // Element 13 is the height in the matrix's translation part.
    EXPECT_NEAR(turning.m[13], 0.5f, 1e-6f);

    // The step adds 0.1 * pi/2 = 0.157 to a clock 0.01 short of the full turn, which leaves it
    // 0.147 past the end.
    world::platformTime = 2 * kPi - 0.01;
    world::updatePlatforms(0.1);
    EXPECT_EQ(world::platformTime, 0.0);  // reset, not wrapped to 0.147
    EXPECT_NEAR(positionOf(object(4)).z(), 0.0f, 1e-6f);
}

// This uses the plain fixture on purpose: its world has only the ground and the player, so the
// platform indices 3 to 5 don't exist. The clock must stand still as well.
TEST_F(FreshWorld, PlatformsNeedTheLevel) {
    world::platformTime = 0.0;
    world::updatePlatforms(1.0);  // two objects only: nothing indexed, nothing moved
    EXPECT_EQ(world::platformTime, 0.0);
}

TEST_F(Level, StandingStillKeepsTheSupportsVelocity) {
    parkFallingBoxes();
    frames(30);
    EXPECT_EQ(world::playerCharacter.moveState, world::Grounded);
    EXPECT_LT(player().getLinearVelocity().length(), 1e-3f);
    EXPECT_NEAR(forwardAxis().z(), 1.0f, 1e-5f);  // no turn

    // On the sliding platform the player moves with it.
    place(*world::playerObject, positionOf(object(4)) + btVector3(0, 0.46f, 0));
    // After 70 frames in all, the clock is at about 105 degrees. The platform has passed the end
    // of its travel at 90 degrees, where it would be nearly still, and is on its way back.
    frames(40);
    EXPECT_NEAR(positionOf(*world::playerObject).z(), positionOf(object(4)).z(), 0.05f);
    const btVector3 platform = object(4).body->getLinearVelocity();
    // No physics step follows, so the velocity compared below is the one the controller has just
    // set.
    world::updatePlayer(kDt, {});
    EXPECT_EQ(world::playerCharacter.moveState, world::Grounded);
    // This keeps the next check meaningful: with a platform at rest, a player who ignored it would
    // pass too.
    EXPECT_GT(std::fabs(platform.z()), 0.3f);
    EXPECT_NEAR((player().getLinearVelocity() - platform).length(), 0.0f, 1e-5f);
}

TEST_F(Level, TurningPlatformCarriesThePlayerRoundItsCentre) {
    parkFallingBoxes();
    // The player starts 0.3 from the turning axis, at 0.96: the platform's height of 0.5 plus the
    // same 0.46 used on the sliding platform.
    place(*world::playerObject, btVector3(0.3f, 0.96f, 0));
    frames(60);  // one second: a quarter turn
    const btVector3 p = positionOf(*world::playerObject);
    EXPECT_NEAR(std::hypot(p.x(), p.z()), 0.3f, 0.05f);
    // The platform turns +x toward -z, so z is negated to make the angle grow with the turn. The
    // player started on the +x axis, at angle 0.
    EXPECT_NEAR(std::atan2(-p.z(), p.x()), kPi / 2, 0.15);
    EXPECT_NEAR(forwardAxis().x(), 1.0f, 0.05f);  // turned with the platform
    EXPECT_NEAR(world::playerCharacter.groundSpin.y, object(3).body->getAngularVelocity().y(), 1e-5f);
}

TEST_F(Level, WalkingFollowsTheCameraHeading) {
    struct Row {
        const char* what;
        world::MoveInput in;
        btVector3 velocity;
    };
    // Each axis gets 1.414, so that the diagonal's length is still 2.
    const float d = 2.0f / std::sqrt(2.0f);
    const Row rows[] = {
        {"forward", {.forward = true}, {2, 0, 0}},
        {"sprint", {.forward = true, .sprint = true}, {4, 0, 0}},
        {"diagonal at full speed", {.forward = true, .left = true}, {d, 0, d}},
        {"stick half way", {.stickY = 0.5f}, {1, 0, 0}},
    };
    parkFallingBoxes();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Placing the player again also turns it back to face +z, the direction from which the
        // expected turning angle is measured.
        place(*world::playerObject, btVector3(1, 0.3f, -1));
        frames(10);
        // The expected velocities are those of a player on the ground, so a player still in the
        // air has to stop the test here.
        ASSERT_EQ(world::playerCharacter.moveState, world::Grounded);
        world::updatePlayer(kDt, row.in);
        EXPECT_NEAR((player().getLinearVelocity() - row.velocity).length(), 0.0f, 1e-5f);
        // Turning toward the motion, 10 per second times the remaining angle.
        const float angle = std::atan2(row.velocity.x(), row.velocity.z());
        // For forward, atan2(2, 0) is pi/2 and the spin 15.7; for the diagonal the angle is pi/4
        // and the spin 7.85.
        EXPECT_NEAR(player().getAngularVelocity().y(), angle * 10.0f, 1e-4f);
    }
}

TEST_F(Level, JumpKeepsThirtyPercentAndWaitsForSupport) {
    parkFallingBoxes();
    frames(20);
    // One ordinary frame brings the player to walking speed 2, of which the jump is to keep 30
    // percent, 0.6.
    frame({.forward = true});
    world::updatePlayer(kDt, {.forward = true, .jump = true});
    EXPECT_NEAR((player().getLinearVelocity() - btVector3(0.6f, 5, 0)).length(), 0.0f, 1e-5f);
    EXPECT_EQ(world::playerCharacter.moveState, world::JumpStarted);
    EXPECT_EQ(model::playerModel.animation.currentClip, 4u);
    world::stepPhysics(kDt);

    // Jump held in the air: no second jump until the player lands.
    std::vector<int> states;
    std::vector<unsigned> clips;
    float lastVy = 5.0f;
    // Rising at 5 against a gravity of 10, the player is back down after about a second, or 60
    // frames. The limit of 90 ends the loop if it never lands.
    for (int i = 0; i < 90 && world::playerCharacter.moveState != world::Grounded; ++i) {
        world::updatePlayer(kDt, {.jump = world::playerCharacter.moveState == world::Airborne});
        // Only changes are recorded, so each list has one entry per state however many frames the
        // state lasts.
        if (states.empty() || states.back() != world::playerCharacter.moveState) {
            states.push_back(world::playerCharacter.moveState);
            clips.push_back(model::playerModel.animation.currentClip);
        }
        if (world::playerCharacter.moveState == world::Airborne) {
            // The upward speed must fall from frame to frame; a second jump would set it back to
            // 5.
            EXPECT_LT(player().getLinearVelocity().y(), lastVy);
            lastVy = player().getLinearVelocity().y();
        }
        world::stepPhysics(kDt);
    }
    EXPECT_EQ(states, (std::vector<int>{world::Airborne, world::Landed, world::Grounded}));
    EXPECT_EQ(clips, (std::vector<unsigned>{0, 4, 3}));
}

// One contact point under the player with its normal tilted from vertical by the given angle.
struct TiltedContact {
    btPersistentManifold manifold;
    // The player is body A and the normal points from the other body toward it, so 0 degrees means
    // support from straight below and 90 degrees a push sideways along +x.
    TiltedContact(const btCollisionObject* player, const btCollisionObject* other, double degrees)
        : manifold(player, other, 0, 0.02f, 0.02f) {
        const double a = degrees * kPi / 180.0;
        btManifoldPoint point(btVector3(0, 0, 0), btVector3(0, 0, 0),
                              btVector3(btScalar(std::sin(a)), btScalar(std::cos(a)), 0), 0);
        manifold.addManifoldPoint(point);
    }
};

TEST_F(Level, SupportIsANormalWithinThirtySixDegreesOfUp) {
    const btCollisionObject* ground = object(0).body;
    const btCollisionObject* wall = object(2).body;
    struct Row {
        double degrees;
        bool supported;
    } rows[] = {{0, true}, {35, true}, {37, false}, {40, false}, {90, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.degrees);
        // The call below changes the state, so each row starts in the air again. Support then
        // shows as Landed with clip 4, and no support as Airborne with clip 0.
        world::playerCharacter.moveState = world::Airborne;
        TiltedContact contact(&player(), ground, row.degrees);
        world::updateGroundAndAnimation({&contact.manifold}, kDt);
        EXPECT_EQ(world::playerCharacter.moveState, row.supported ? world::Landed : world::Airborne);
        EXPECT_EQ(model::playerModel.animation.currentClip, row.supported ? 4u : 0u);
    }
    // A wall met first marks the player airborne; the floor after it lands it in the same frame.
    world::playerCharacter.moveState = world::Grounded;
    // The order in the list is what counts here: the same two contacts with the floor first
    // wouldn't pass through the airborne state.
    TiltedContact side(&player(), wall, 90), floor(&player(), ground, 0);
    world::updateGroundAndAnimation({&side.manifold, &floor.manifold}, kDt);
    EXPECT_EQ(world::playerCharacter.moveState, world::Landed);
}

// With ground handling: the support is the flattest contact anywhere in the list, then the
// highest; steeper than the slope limit is steep ground; a wall is no ground.
TEST_F(Level, GroundHandlingPicksTheFlattestThenHighestContact) {
    struct Point {
        double degrees, height;
        bool onWall;
    };
    struct Row {
        const char* name;
        std::vector<Point> points;
        const char* state;
        double normalY;
        double height;
        bool wall;  // the support is the wall
    } rows[] = {
        {"wall before the floor", {{90, 0.5, true}, {0, 0, false}}, "grounded", 1, 0, false},
        {"steep before the flatter",
         {{50, 0.2, true}, {30, 0.1, false}},
         "grounded",
         std::cos(30 * kPi / 180),
         0.1,
         false},
        {"as flat, the higher", {{0, 0.1, false}, {0, 0.3, true}}, "grounded", 1, 0.3, true},
        {"steep only", {{50, 0.2, false}}, "steep", std::cos(50 * kPi / 180), 0.2, false},
        {"wall only", {{90, 0.2, true}}, "airborne", 1, 0, false},
    };
    // The setting is a global and is switched back off at the end, since the other tests expect
    // the simpler rules.
    core::settings.groundHandling = true;
    const btCollisionObject* ground = object(0).body;
    const btCollisionObject* wall = object(2).body;
    // In the air, out of reach of anything below, so that only the contacts count.
    btTransform high = player().getWorldTransform();
    high.setOrigin(btVector3(1, 20, -1));
    player().setWorldTransform(high);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Ground and move state carry over from call to call, so both are reset for each row.
        world::playerGround = world::PlayerGround{};
        world::playerCharacter.moveState = world::Grounded;
        // The list passed on holds raw pointers. Owning each manifold through a pointer keeps its
        // address fixed while this vector grows.
        std::vector<std::unique_ptr<btPersistentManifold>> manifolds;
        std::vector<btPersistentManifold*> list;
        for (const Point& p : row.points) {
            manifolds.push_back(
                std::make_unique<btPersistentManifold>(&player(), p.onWall ? wall : ground, 0, 0.02f, 0.02f));
            const double a = p.degrees * kPi / 180.0;
            const btVector3 at(0, btScalar(p.height), 0);
            btManifoldPoint point(at, at, btVector3(btScalar(std::sin(a)), btScalar(std::cos(a)), 0), 0);
            // The constructor takes local points only. No physics step runs here to work out the
            // world positions, so they are filled in by hand, and the height rule reads them.
            point.m_positionWorldOnA = point.m_positionWorldOnB = at;
            manifolds.back()->addManifoldPoint(point);
            list.push_back(manifolds.back().get());
        }
        world::updateGroundAndAnimation(list, kDt);
        const world::PlayerGround& g = world::playerGround;
        EXPECT_STREQ(world::groundStateName(g.state), row.state);
        // Steep ground counts as airborne for the move state, although a support was found and is
        // checked below.
        EXPECT_EQ(world::playerCharacter.moveState, g.state == world::OnGround ? world::Grounded : world::Airborne);
        // With no support there is no normal, point or body to compare, so the last row's expected
        // values for them go unused.
        if (g.state == world::InAir) continue;
        EXPECT_NEAR(g.normal.y(), row.normalY, 1e-5);
        EXPECT_NEAR(g.point.y(), row.height, 1e-5);
        // In the row with two equally flat contacts this shows that the one at 0.3 won over the
        // one at 0.1, which comes first in the list.
        EXPECT_EQ(g.object, row.wall ? wall : ground);
    }
    core::settings.groundHandling = false;
    world::playerGround = world::PlayerGround{};
}

// The move state after a frame's support search, and the clip it picks (-1: the clip stays).
TEST(MoveState, FollowsTheSupportSearch) {
    using world::Airborne, world::Grounded, world::JumpStarted, world::Landed;
    struct Row {
        uint8_t from;
        world::SupportSearch search;
        uint8_t to;
        int32_t clip;
    } rows[] = {
        {Grounded, {.supported = true}, Grounded, -1},
        {Grounded, {}, Airborne, 0},
        {Grounded, {.steepBefore = true}, Airborne, 0},
        // A wall met before the floor: through Landed although the player stood all along.
        {Grounded, {.supported = true, .steepBefore = true}, Landed, 4},
        {JumpStarted, {.supported = true}, Landed, 4},
        {JumpStarted, {}, Airborne, 0},
        {Airborne, {.supported = true}, Landed, 4},
        {Airborne, {}, Airborne, 0},
        {Landed, {.supported = true}, Grounded, 3},
        {Landed, {.supported = true, .steepBefore = true}, Landed, 4},
        {Landed, {}, Airborne, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << int(row.from) << " supported " << row.search.supported << " steep first "
                                        << row.search.steepBefore);
        // The choice depends only on the old state and the search result, so no world is needed. A
        // landing takes two calls: Airborne to Landed with clip 4, then Landed to Grounded with
        // clip 3.
        const world::MoveChoice choice = world::nextMoveState(row.from, row.search);
        EXPECT_EQ(choice.moveState, row.to);
        EXPECT_EQ(choice.clip, row.clip);
    }
}

TEST_F(Level, ConsoleOpenIgnoresInputButZeroesTheSpinAndAnimates) {
    parkFallingBoxes();
    frames(20);
    // Both velocities are set to values the controller wouldn't choose, so the checks can tell a
    // velocity left alone from one that was overwritten.
    player().setLinearVelocity(btVector3(0.5f, 0, 0));
    player().setAngularVelocity(btVector3(0, 3, 0));
    // Player and camera have separate locks, and both are closed here, as the same input could
    // otherwise drive either of them.
    world::playerCharacter.playerControlEnabled = false;
    world::camera.cameraControlEnabled = false;
    const double animationTime = model::playerModel.animation.time;
    world::updatePlayer(kDt, {.forward = true, .left = true, .jump = true});
    EXPECT_EQ(player().getLinearVelocity(), btVector3(0.5f, 0, 0));
    EXPECT_EQ(player().getAngularVelocity(), btVector3(0, 0, 0));
    EXPECT_EQ(world::playerCharacter.moveState, world::Grounded);
    EXPECT_GT(model::playerModel.animation.time, animationTime);
}

TEST_F(Level, DetachedCameraFliesItsAnchorWhileThePlayerStands) {
    parkFallingBoxes();
    frames(20);
    world::detachCamera();
    // Eye and target are one unit apart, which gives the factor of 1 for the distance in the
    // expected movement.
    world::camera.eye.position = {0, 1, 0};
    world::camera.lookAt.position = {0, 1, 1};  // looking along +z
    // This is a copy, since the update changes the offset in place.
    const graphics::Float3 anchor = world::cameraRig.offset;
    world::updatePlayer(0.5, {.forward = true});
    // forward: the look direction x 2 m/s x distance 1 x 0.5 s
    EXPECT_NEAR(world::cameraRig.offset.z - anchor.z, 1.0f, 1e-5f);
    // The heading is still 0, for which forward would be +x. Movement along z alone shows that the
    // view direction is used instead.
    EXPECT_NEAR(world::cameraRig.offset.x - anchor.x, 0.0f, 1e-5f);
    // The same input would give a walking player a speed of 2, so this shows that it went to the
    // camera only.
    EXPECT_LT(player().getLinearVelocity().length(), 1e-3f);
}

}  // namespace
