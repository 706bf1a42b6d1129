// The console variables of the world and of what it drives: the player's tuning, the camera,
// the physics world, the animation, the input sensitivities and the time scale.
#include "console/console.h"
#include "core/settings.h"
#include "core/timing.h"
#include "model/model.h"
#include "world/world_internal.h"

namespace world {

namespace {

// A field of a process-wide record, its default the one a fresh record holds.
template <typename Record, typename T>
void tuning(const wchar_t* name, Record& record, T Record::*field, T minimum, T maximum, const wchar_t* help,
            void (*changed)() = nullptr) {
    // The default comes from a freshly built record, so it is written only once, in the struct,
    // and holds even if the live record was changed before registration. T is deduced from the
    // field and from both limits, so they must agree exactly: 0.0f for a float field, 0.0 for a
    // double, 1 for an int.
    console::registerVariable(name, record.*field, Record{}.*field, minimum, maximum, help, changed);
}

// The live rig has a distance of its own, so a new value has to be copied over to show at once.
void distanceChanged() { cameraRig.distance = cameraTuning.distance; }

void registerPlayer() {
    PlayerTuning& p = playerTuning;
    tuning(L"player.walkSpeed", p, &PlayerTuning::walkSpeed, 0.0f, 50.0f, L"walking speed on the ground, m/s");
    tuning(L"player.runSpeed", p, &PlayerTuning::runSpeed, 0.0f, 50.0f, L"speed with sprint held, m/s");
    tuning(L"player.jumpSpeed", p, &PlayerTuning::jumpSpeed, 0.0f, 50.0f, L"upward speed at take-off, m/s");
    tuning(L"player.jumpCarry", p, &PlayerTuning::jumpCarry, 0.0f, 1.0f,
           L"share of the horizontal speed kept at take-off");
    tuning(L"player.airForce", p, &PlayerTuning::airForce, 0.0f, 10000.0f, L"steering force in the air, N");
    tuning(L"player.turnRate", p, &PlayerTuning::turnRate, 0.0f, 100.0f,
           L"turn speed on the ground per radian left to turn, 1/s");
    tuning(L"player.airTurnRate", p, &PlayerTuning::airTurnRate, 0.0f, 100.0f,
           L"turn speed in the air per radian left to turn, 1/s");
    tuning(L"player.supportAngle", p, &PlayerTuning::supportAngle, 0.0f, 90.0f,
           L"steepest contact that still carries the player, degrees from up");
    // This switch lives in core::settings rather than in PlayerTuning, so its default is the value
    // it has at registration, not that of a fresh record.
    console::registerVariable(L"player.groundHandling", core::settings.groundHandling, core::settings.groundHandling,
                              L"steps, ground snap, slope limit, coyote time, jump buffer, platform velocity kept");
    tuning(L"player.stepHeight", p, &PlayerTuning::stepHeight, 0.0f, 2.0f,
           L"highest step walked up with ground handling, m");
    tuning(L"player.snapDistance", p, &PlayerTuning::snapDistance, 0.0f, 2.0f,
           L"deepest drop the player stays on the ground over with ground handling, m");
    tuning(L"player.maxSlope", p, &PlayerTuning::maxSlope, 0.0f, 90.0f,
           L"steepest walkable ground with ground handling, degrees; steeper is slid down");
    tuning(L"player.coyoteTime", p, &PlayerTuning::coyoteTime, 0.0, 2.0,
           L"time after leaving the ground a jump still starts with ground handling, s");
    tuning(L"player.jumpBuffer", p, &PlayerTuning::jumpBuffer, 0.0, 2.0,
           L"time before landing a jump press is kept with ground handling, s");
    // Registered directly because tuning() asks for a minimum and a maximum, which a switch does
    // not have. The default still comes from a fresh PlayerTuning.
    console::registerVariable(L"player.keepPlatformVelocity", p.keepPlatformVelocity,
                              PlayerTuning{}.keepPlatformVelocity,
                              L"with ground handling, leaving a moving support keeps its velocity");
}

void registerCamera() {
    CameraTuning& c = cameraTuning;
    CameraRig& rig = cameraRig;
    // By the formula in the help text, a factor of 1 puts the eye at 2 and a factor of 2 at 10, so
    // small changes at the upper end move it far.
    tuning(L"camera.distance", c, &CameraTuning::distance, 0.1f, 20.0f,
           L"orbit distance factor (the eye sits at d x (d^2 + 1)), also after attach and focus", distanceChanged);
    tuning(L"camera.distanceMin", rig, &CameraRig::distanceMin, 0.0f, 20.0f, L"smallest orbit distance factor");
    // The minimum is -1, not 0, so that the value meaning no limit can be entered.
    tuning(L"camera.distanceMax", rig, &CameraRig::distanceMax, -1.0f, 100.0f,
           L"largest orbit distance factor, -1 for none");
    // The lower limit is above 0 because a share of 0 would never bring the eye to its target. At
    // 0.9 a tenth of the way is left after one second and a hundredth after two.
    tuning(L"camera.eyeRate", c, &CameraTuning::eyeRate, 0.01, 1.0,
           L"eye easing with wobble on: share of the way covered per second (1 jumps)");
    tuning(L"camera.lookAtRate", c, &CameraTuning::lookAtRate, 0.01, 1.0,
           L"look-at easing with wobble on: share of the way covered per second (1 jumps)");
    tuning(L"camera.fieldOfView", c, &CameraTuning::fieldOfView, 1.0f, 170.0f,
           L"vertical field of view at zoom 1, degrees");
    core::Settings& s = core::settings;
    // Settings from config.ini: their defaults are the values read at start-up.
    console::registerVariable(L"camera.wobble", s.cameraWobble, s.cameraWobble,
                              L"camera eases toward its targets (off: it jumps to them)");
    // By the unit in the help text, a sensitivity of 2 turns the camera 0.01 rad per mouse count.
    console::registerVariable(L"input.mouseSensitivity", s.mSensibility, s.mSensibility, 0.0f, 100.0f,
                              L"camera turn per mouse count, in units of 0.005 rad");
    console::registerVariable(L"input.stickSensitivity", s.xSensibility, s.xSensibility, 0.0f, 100.0f,
                              L"camera turn per second at full stick, in units of 6 rad");
}

void registerSimulation() {
    PhysicsTuning& t = physicsTuning;
    // applyGravity is passed as the change callback so that a new value reaches the running world.
    // In this free function the name means the namespace's own function, not SteppedWorld's
    // method.
    tuning(L"physics.gravity", t, &PhysicsTuning::gravity, -100.0f, 100.0f, L"vertical gravity, m/s^2 (up is +)",
           applyGravity);
    tuning(L"physics.fixedStep", t, &PhysicsTuning::fixedStep, 0.001f, 0.1f, L"length of one internal step, s");
    // Together with the fixed step this bounds the time simulated per frame: 4 steps of 0.01 s
    // cover 0.04 s, so a frame of 0.1 s loses 0.06 s.
    tuning(L"physics.maxSubSteps", t, &PhysicsTuning::maxSubSteps, 1, 100,
           L"internal steps per frame at most (a longer frame loses time)");
    model::AnimationTuning& a = model::animationTuning;
    tuning(L"anim.crossFade", a, &model::AnimationTuning::crossFadeSeconds, 0.0, 2.0,
           L"fade between the skinned character's clips, s");
    tuning(L"anim.rate", a, &model::AnimationTuning::rate, 0.0, 10.0,
           L"clip seconds per second (the skinned walk and run keep their feet planted instead)");
    // core::timeScale is a lone variable with no record to take a default from, so 1.0 is given
    // here. The minimum of 0.05 means that time can be slowed to a twentieth but not stopped.
    console::registerVariable(L"timescale", core::timeScale, 1.0, 0.05, 4.0,
                              L"simulated seconds per real second (platforms, player, animation, physics)");
}

}  // namespace

// Has to run after the settings have been loaded, because the variables bound to core::settings
// take the values found at this moment as their defaults.
void registerWorldVariables() {
    registerPlayer();
    registerCamera();
    registerSimulation();
}

}  // namespace world
