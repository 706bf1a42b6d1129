// The orbit camera against a real physics world: orbit, input, limits, smoothing, obstacles.
#include "core/math.h"
#include "core/settings.h"
#include "graphics/graphics.h"
#include "world_fixture.h"

#include <cmath>

namespace {

using core::Float3;
using core::kPi;

// The camera is run one update at a time in a fresh physics world, and its eye, look-at point,
// orbit angles and matrices are compared with values worked out by hand. A test sets the global
// rig, either free around a fixed pivot or attached to the player, then calls updateCamera with a
// time step and a LookInput. That call applies input and limits, places the eye and look-at
// targets, moves the smoothed points and builds the view. Table tests call SetUp again for each
// row, because rig, angles and smoothed points carry over between updates.
class CameraTest : public world_test::FreshWorld {
protected:
    // SetUp may run again inside a test (one fresh world per table row): the settings are saved once.
    CameraTest() : savedSettings(core::settings) {}

    void SetUp() override {
        // The world comes first, and the camera globals are then overwritten, so nothing the base
        // class does to them can shift the expected numbers.
        FreshWorld::SetUp();
        core::settings = core::Settings{};
        core::settings.mSensibility = 1.0f;
        core::settings.xSensibility = 1.0f;
        core::settings.aspectRatio = 16.0f / 9.0f;
        world::cameraRig = world::CameraRig{};
        world::camera = world::Camera{};
        // With both angles at a quarter turn the eye lies straight behind the pivot on -z, at the
        // pivot's height, which keeps the expected positions simple.
        world::cameraYaw = kPi / 2;
        world::cameraPitch = kPi / 2;
    }
    void TearDown() override {
        core::settings = savedSettings;
        world::cameraRig = world::CameraRig{};
        world::camera = world::Camera{};
        FreshWorld::TearDown();
    }

    // A free camera whose pivot is the given point, with the obstacle test on.
    static void freeCameraAt(Float3 pivot) {
        // With no target attached, the offset is itself the pivot in world space.
        world::cameraRig.offset = pivot;
        world::cameraRig.noCollision = false;
    }
    // Where a world point lies in view space.
    static Float3 inView(Float3 p) { return core::transformPoint(p, core::viewMatrix); }
    static void expectNear(Float3 actual, Float3 expected, float tolerance = 1e-4f) {
        EXPECT_NEAR(actual.x, expected.x, tolerance);
        EXPECT_NEAR(actual.y, expected.y, tolerance);
        EXPECT_NEAR(actual.z, expected.z, tolerance);
    }

    core::Settings savedSettings;
};

TEST_F(CameraTest, SitsOnTheOrbitBehindThePivotLookingAlongZ) {
    freeCameraAt({2, 5, 3});
    world::updateCamera(1.0 / 60.0, world::LookInput{});
    // The default distance 1 gives 1 * (1 + 1) = 2, so the eye is at z = 3 - 2 = 1 and the look-at
    // point equally far ahead at z = 5. One update gets there because wobble is off.
    expectNear(world::camera.eye.position, {2, 5, 1});
    expectNear(world::camera.lookAt.position, {2, 5, 5});
    expectNear(graphics::cameraEyePosition, {2, 5, 1});
    // The pivot is straight ahead, two units away.
    expectNear(inView({2, 5, 3}), {0, 0, 2});
    EXPECT_NEAR(world::camera.heading, kPi / 2, 1e-5f);

    // Distance d puts the eye d (d^2 + 1) behind the pivot.
    world::cameraRig.distance = 2.0f;
    world::updateCamera(1.0 / 60.0, world::LookInput{});
    // Distance 2 gives 2 * (4 + 1) = 10, and 3 - 10 = -7.
    expectNear(world::camera.eye.position, {2, 5, -7});
}

// Each row feeds one frame of input and names the expected change in angles, distance and zoom.
// Mouse motion and wheel both change distance by 0.0015 per unit: 100 units of motion add 0.15,
// and a wheel step of 120 takes off 0.18, leaving 0.82. The wheel does the same to zoom when the
// camera is attached and zoomByWheel is on.
TEST_F(CameraTest, LookDistanceAndZoomInput) {
    struct Row {
        const char* what;
        world::LookInput input;
        bool adjustDistance;
        bool attached;
        bool zoomByWheel;
        float yawChange, pitchChange, distance, zoom;
    };
    using input::Held;
    using input::Pressed;
    using input::Released;
    // Radians per unit of mouse motion: 10 units turn the camera by 0.05.
    const float look = 0.005f;  // mSensibility 1
    const Row rows[] = {
        {"mouse look", {.deltaX = 10, .deltaY = 20}, true, false, false, -10 * look, 20 * look, 1, 1},
        {"right button turns motion into distance",
         {.deltaY = 100, .rightButton = Held},
         true,
         false,
         false,
         0,
         0,
         1.15f,
         1},
        {"also on its release frame", {.deltaY = 100, .rightButton = Released}, true, false, false, 0, 0, 1.15f, 1},
        {"left trigger too", {.deltaY = -100, .leftTrigger = Pressed}, true, false, false, 0, 0, 0.85f, 1},
        {"without adjustDistance nothing moves", {.deltaY = 100, .rightButton = Held}, false, false, false, 0, 0, 1, 1},
        {"wheel moves a free camera closer", {.deltaWheel = 120}, true, false, false, 0, 0, 0.82f, 1},
        {"wheel leaves an attached camera's distance", {.deltaWheel = 120}, true, true, false, 0, 0, 1, 1},
        {"wheel zooms an attached camera", {.deltaWheel = 120}, false, true, true, 0, 0, 1, 0.82f},
        {"stick looks too",
         {.rightStickX = 0.5f, .rightStickY = 0.25f},
         false,
         false,
         false,
         -0.5f * 6 * (1.0f / 60),
         -0.25f * 6 * (1.0f / 60),
         1,
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetUp();
        if (row.attached) world::attachCamera(world::playerObject, 0, 0.26f, 0, row.adjustDistance);
        // Set after attaching, because attachCamera writes these flags itself and would clear
        // zoomByWheel.
        world::cameraRig.adjustDistance = row.adjustDistance;
        world::cameraRig.zoomByWheel = row.zoomByWheel;
        world::updateCamera(1.0 / 60.0, row.input);
        EXPECT_NEAR(world::cameraYaw - kPi / 2, row.yawChange, 1e-5f);
        EXPECT_NEAR(world::cameraPitch - kPi / 2, row.pitchChange, 1e-5f);
        EXPECT_NEAR(world::cameraRig.distance, row.distance, 1e-5f);
        EXPECT_NEAR(world::cameraRig.zoom, row.zoom, 1e-5f);
    }
    // With control off, input is ignored.
    SetUp();
    world::camera.cameraControlEnabled = false;
    world::updateCamera(1.0 / 60.0, {.deltaX = 50, .deltaY = 50});
    // An exact comparison is possible because the angle must not have been touched at all.
    EXPECT_EQ(world::cameraYaw, kPi / 2);
}

TEST_F(CameraTest, InvertSettingsFlipTheirAxis) {
    core::settings.invertMouseXAxis = true;
    core::settings.invertMouseYAxis = true;
    // The same motion as the first row of the input table, with both signs turned round: yaw +0.05
    // and pitch -0.1.
    world::updateCamera(1.0 / 60.0, {.deltaX = 10, .deltaY = 20});
    EXPECT_NEAR(world::cameraYaw - kPi / 2, 10 * 0.005f, 1e-5f);
    EXPECT_NEAR(world::cameraPitch - kPi / 2, -20 * 0.005f, 1e-5f);
}

TEST_F(CameraTest, LimitsHoldPitchDistanceAndZoom) {
    struct Row {
        float pitchDelta;  // mouse deltaY
        float distance, zoom, distanceMax, zoomMax;
        float pitch, distanceAfter, zoomAfter;
    };
    // Pitch stays 0.1 radians away from either pole. At a pole the view direction would be
    // parallel to the up axis and the view matrix could not be built, which is why each row also
    // checks that the matrix is finite.
    const float pitchMax = kPi - 0.1f;
    // A motion of 1e6 asks for 5000 radians, so the first two rows are sure to hit the pitch
    // limits. In the others there is no motion, and out-of-range rig values must be corrected by
    // the update alone. Distance and zoom share the lower limit 0.1, and in the last row -1 lifts
    // the upper limit of zoom, so 50 stays.
    const Row rows[] = {
        {1e6f, 1, 1, -1, 3.9f, pitchMax, 1, 1},
        {-1e6f, 1, 1, -1, 3.9f, 0.1f, 1, 1},
        {0, 0.01f, 0.01f, -1, 3.9f, kPi / 2, 0.1f, 0.1f},
        {0, 500, 50, -1, 3.9f, kPi / 2, 500, 3.9f},  // -1: no upper limit on distance
        {0, 500, 50, 4, -1, kPi / 2, 4, 50},
    };
    for (const Row& row : rows) {
        SetUp();
        freeCameraAt({0, 50, 0});
        world::CameraRig& rig = world::cameraRig;
        rig.distance = row.distance;
        rig.zoom = row.zoom;
        rig.distanceMax = row.distanceMax;
        rig.zoomMax = row.zoomMax;
        world::updateCamera(1.0 / 60.0, {.deltaY = row.pitchDelta});
        EXPECT_NEAR(world::cameraPitch, row.pitch, 1e-5f);
        EXPECT_FLOAT_EQ(rig.distance, row.distanceAfter);
        EXPECT_FLOAT_EQ(rig.zoom, row.zoomAfter);
        EXPECT_TRUE(std::isfinite(core::viewMatrix.m[0]));
    }
}

TEST_F(CameraTest, ZoomScalesTheFieldOfView) {
    for (float zoom : {1.0f, 2.0f, 3.9f}) {
        SetUp();
        freeCameraAt({0, 50, 0});
        world::cameraRig.zoom = zoom;
        world::updateCamera(1.0 / 60.0, world::LookInput{});
        // Zoom 1 is a vertical angle of 45 degrees, so m[5] is 1 / tan(22.5 degrees), about 2.414,
        // and m[0] is that over 16/9, about 1.358. Zoom 3.9 gives 175.5 degrees, just short of the
        // 180 at which a perspective projection breaks down. A larger zoom therefore means a wider
        // view.
        const float fov = zoom * kPi * 0.25f;
        EXPECT_NEAR(core::projectionMatrix.m[5], 1.0f / std::tan(fov / 2), 1e-4f) << zoom;
        EXPECT_NEAR(core::projectionMatrix.m[0], core::projectionMatrix.m[5] / (16.0f / 9.0f), 1e-4f);
    }
}

TEST_F(CameraTest, WallBetweenPivotAndEyePullsTheEyeInFront) {
    // A thin static wall whose pivot-side face is at z = 4.05; pivot at z = 5, eye target at z = 3.
    const btVector3 noInertia(0, 0, 0);
    // The box sizes are half extents: 4 + 0.05 puts the near face at 4.05. ASSERT stops the test
    // here, since without a wall the later checks would mean nothing.
    ASSERT_TRUE(world::appendWorldObject(world::Static, world::Box, 0, {2, 2, 0.05f}, btVector3(0, 1, 4), &noInertia));
    freeCameraAt({0, 1, 5});
    world::updateCamera(1.0 / 60.0, world::LookInput{});
    // The smoothed eye stays on its orbit point beyond the wall. Only the view matrix starts from
    // the shortened position, so the obstacle never disturbs the smoothing.
    expectNear(world::camera.eye.position, {0, 1, 3});
    // The view starts 0.1 in front of the wall, on the line toward the pivot.
    expectNear(inView({0, 1, 4.15f}), {0, 0, 0});
    // From 4.15 to the pivot at 5 leaves 0.85.
    expectNear(inView({0, 1, 5}), {0, 0, 0.85f});
    // The draw constants keep the smoothed eye.
    expectNear(graphics::cameraEyePosition, {0, 1, 3});

    // A free camera passes through it.
    world::cameraRig.noCollision = true;
    world::updateCamera(1.0 / 60.0, world::LookInput{});
    expectNear(inView({0, 1, 3}), {0, 0, 0});
}

// The shares follow 1 - (1 - rate)^(dt / rate). For rate 0.9999999 and a sixtieth of a second, the
// part left over is 1e-7 to the power 1/60, about 0.765, so 0.235 of the way is covered. At rate 1
// nothing is left over and the point jumps to its target.
TEST_F(CameraTest, SmoothingRatesAtSixtyFramesPerSecond) {
    struct Row {
        double rate;
        double share;  // of the remaining way in one frame
    };
    const Row rows[] = {{0.9999999, 0.235}, {0.99999999, 0.264}, {0.99999, 0.175}, {1.0, 1.0}};
    for (const Row& row : rows) {
        world::SmoothedPoint p{.position = {0, 0, 0}, .target = {100, 0, 0}, .rate = row.rate};
        world::smoothPoint(p, 1.0 / 60.0);
        EXPECT_NEAR(p.position.x / 100.0, row.share, 0.001) << row.rate;
    }
    // Frame-rate independent: one second in 60 frames or in 6 gets equally far.
    world::SmoothedPoint fine{.position = {}, .target = {1000, 0, 0}, .rate = 0.99};
    world::SmoothedPoint coarse = fine;
    // The parts left over multiply from step to step, so sixty short steps and six long ones leave
    // the same remainder after one second.
    for (int i = 0; i < 60; ++i) world::smoothPoint(fine, 1.0 / 60.0);
    for (int i = 0; i < 6; ++i) world::smoothPoint(coarse, 1.0 / 6.0);
    const float afterOneSecond = static_cast<float>(1000 * (1 - std::pow(0.01, 1 / 0.99)));  // about 990.5
    EXPECT_NEAR(fine.position.x, afterOneSecond, 0.01f);
    EXPECT_NEAR(coarse.position.x, fine.position.x, 0.01f);
    // A zero frame or the zero rates of process start move nothing and make no NaN.
    world::SmoothedPoint still{.position = {}, .target = {5, 5, 5}, .rate = 0.0};
    world::smoothPoint(still, 1.0 / 60.0);
    world::smoothPoint(fine, 0.0);
    expectNear(still.position, {0, 0, 0});
    EXPECT_NEAR(fine.position.x, afterOneSecond, 0.01f);
}

TEST_F(CameraTest, WobbleEasesInFromTheSeed) {
    core::settings.cameraWobble = true;
    world::seedCamera();
    // The seed's rate of 1 means no smoothing; the next update replaces it with the wobble rates.
    EXPECT_EQ(world::camera.eye.rate, 1.0);
    freeCameraAt({0, 5, 0});
    world::updateCamera(1.0 / 60.0, world::LookInput{});
    EXPECT_EQ(world::camera.eye.rate, 0.9999999);
    // This rate is nearer to 1 than the eye's, so the look-at point covers 0.264 of its way per
    // frame against the eye's 0.235 and settles first.
    EXPECT_EQ(world::camera.lookAt.rate, 0.99999999);
    // A quarter of the way from the origin to (0, 5, -2) in the first frame.
    EXPECT_NEAR(world::camera.eye.position.y, 5 * 0.235f, 0.01f);
    // After two seconds about 1e-14 of the way is left, far below the tolerance.
    for (int i = 0; i < 120; ++i) world::updateCamera(1.0 / 60.0, world::LookInput{});
    expectNear(world::camera.eye.position, {0, 5, -2}, 1e-3f);
}

TEST_F(CameraTest, AttachFollowsTheTargetAndDetachKeepsTheAnchor) {
    world::attachCamera(world::playerObject, 0, 0.26f, 0, true);
    EXPECT_EQ(world::cameraTarget(), world::playerObject);
    world::updateCamera(1.0 / 60.0, world::LookInput{});
    // Player at (1, 0.3, -1): pivot (1, 0.56, -1).
    expectNear(world::camera.lookAt.position, {1, 0.56f, 1});
    // Yaw and distance are changed first to show which of them a detach resets: distance returns
    // to 1, yaw is kept.
    world::cameraYaw = 1.0f;
    world::cameraRig.distance = 3.0f;

    world::detachCamera();
    const world::CameraRig& rig = world::cameraRig;
    EXPECT_EQ(world::cameraTarget(), nullptr);
    // The offset changes meaning here. While attached it is relative to the player; detaching
    // turns it into the world position of the pivot, (1, 0.3 + 0.26, -1), so the camera does not
    // jump.
    expectNear(rig.offset, {1, 0.56f, -1});
    EXPECT_TRUE(rig.adjustDistance && rig.zoomByWheel && rig.noCollision);
    EXPECT_EQ(rig.distance, 1.0f);
    EXPECT_EQ(world::cameraYaw, 1.0f);  // the orbit angle stays

    world::cameraRig.zoom = 2.0f;
    world::attachCamera(world::playerObject, 0, 0.26f, 0, false);
    EXPECT_FALSE(rig.adjustDistance || rig.zoomByWheel || rig.noCollision);
    // Attaching drops the zoom of 2 set above, and the offset is relative to the player again.
    EXPECT_EQ(rig.zoom, 1.0f);
    expectNear(rig.offset, {0, 0.26f, 0});
}

TEST_F(CameraTest, FocusLooksAtThePlayer) {
    freeCameraAt({0, 5, 0});
    world::cameraRig.distance = 2.0f;
    world::updateCamera(1.0 / 60.0, {.middleButton = input::Held});
    // Focus sets the distance back to 1, but only after this frame's eye target was worked out
    // from 2: 2 * (4 + 1) = 10 behind the pivot.
    EXPECT_EQ(world::cameraRig.distance, 1.0f);
    EXPECT_EQ(world::camera.lookAt.rate, 0.99999);
    expectNear(world::camera.lookAt.target, {1, 0.3f, -1});
    // The eye target still came from the old distance.
    expectNear(world::camera.eye.target, {0, 5, -10});
    // Pressed is not held.
    world::updateCamera(1.0 / 60.0, {.rightStickButton = input::Pressed});
    // The first frame of a press does not focus, so the look-at target returns to two units ahead
    // of the pivot.
    expectNear(world::camera.lookAt.target, {0, 5, 2});
}

TEST_F(CameraTest, SceneStartPutsTheCameraBehindThePlayer) {
    world::startScene();
    const world::CameraRig& rig = world::cameraRig;
    EXPECT_EQ(rig.target, world::playerObject);
    EXPECT_TRUE(rig.adjustDistance);
    EXPECT_FALSE(rig.zoomByWheel || rig.noCollision);
    // The same offset and flags as attaching by hand with adjustDistance on.
    expectNear(rig.offset, {0, 0.26f, 0});
}

}  // namespace
