// The orbit camera: look and distance input, limits, orbit around the anchor, smoothing, the
// obstacle ray test, then the view and projection matrices.
#include "core/math.h"
#include "core/settings.h"
#include "graphics/graphics.h"
#include "world/world_internal.h"

#include <cmath>

namespace world {

// Turns look input into yaw, pitch, distance and zoom, and from these builds the view and
// projection matrices on each update. The globals carry the state between updates: cameraRig says
// what is orbited and within which limits, camera holds the smoothed eye and look-at points. In
// updateCamera the order matters: input, then limits, then the target points, smoothing, and last
// the obstacle ray from the smoothed eye. attachCamera and detachCamera only change the rig, so
// the view follows at the next update.
CameraRig cameraRig;
Camera camera;
CameraTuning cameraTuning;
float cameraYaw = core::kPi / 2;
// Measured from straight up: 0 looks along +Y and pi / 2 is level. With the yaw at pi / 2 as well,
// the camera starts out looking along +Z.
float cameraPitch = core::kPi / 2;

namespace {

using core::Float3;

using core::add;
using core::scale3;
using core::subtract;

// The translation sits in elements 12 to 14 of the world matrix.
Float3 positionOf(const WorldObject& object) {
    const core::Matrix m = getWorldMatrix(object);
    return {m.m[12], m.m[13], m.m[14]};
}

float sign(bool inverted) { return inverted ? -1.0f : 1.0f; }
bool beyondUp(input::BindingState state) { return state > input::Up; }

// A maximum of exactly -1 means no upper limit for distance or zoom. The pitch limits must lie
// strictly between 0 and pi, because at either end the view runs parallel to the up vector given
// to lookTo.
void clampLimits(CameraRig& rig) {
    if (rig.distance < rig.distanceMin) rig.distance = rig.distanceMin;
    if (rig.distanceMax != -1.0f && rig.distance > rig.distanceMax) rig.distance = rig.distanceMax;
    if (rig.zoom < rig.zoomMin) rig.zoom = rig.zoomMin;
    if (rig.zoomMax != -1.0f && rig.zoom > rig.zoomMax) rig.zoom = rig.zoomMax;
    if (cameraPitch >= rig.pitchMax) cameraPitch = rig.pitchMax;
    if (cameraPitch <= rig.pitchMin) cameraPitch = rig.pitchMin;
}

// Look and distance input; vertical motion with the right button or left trigger held changes
// the distance instead of the pitch.
void applyInput(CameraRig& rig, const LookInput& in, double dt) {
    const core::Settings& s = core::settings;
    const float mouseScale = s.mSensibility * 0.005f;
    // The stick gives a speed and is multiplied by dt; mouse deltas are already distances moved,
    // so mouseScale has no dt.
    const float stickScale = static_cast<float>(s.xSensibility * 6.0 * dt);
    const bool rightDown = beyondUp(in.rightButton);
    const bool triggerDown = beyondUp(in.leftTrigger);
    if (in.rightButton == input::Up && !triggerDown) {
        cameraYaw -= in.rightStickX * stickScale * sign(s.invertControllerXAxis) +
                     in.deltaX * mouseScale * sign(s.invertMouseXAxis);
        cameraPitch += in.deltaY * mouseScale * sign(s.invertMouseYAxis) -
                       in.rightStickY * stickScale * sign(s.invertControllerYAxis);
    }
    if (rig.adjustDistance) {
        // With a target the wheel leaves the distance alone and can only zoom, through zoomByWheel
        // below. A deltaWheel of 120 takes off 0.18.
        if (!rig.target) rig.distance -= in.deltaWheel * 0.0015f;
        if (rightDown || triggerDown) rig.distance += in.deltaY * 0.0015f - in.rightStickY * 0.0015f;
    }
    if (rig.zoomByWheel && rig.target) rig.zoom -= in.deltaWheel * 0.0015f;
}

}  // namespace

WorldObject* cameraTarget() { return cameraRig.target; }

// The rig keeps the bare pointer and reads its position at each update, so detach before the
// object goes away. Yaw and pitch carry over.
void attachCamera(WorldObject* target, float offsetX, float offsetY, float offsetZ, bool adjustDistance) {
    CameraRig& rig = cameraRig;
    rig.target = target;
    rig.offset = {offsetX, offsetY, offsetZ};
    rig.adjustDistance = adjustDistance;
    rig.zoomByWheel = false;
    rig.noCollision = false;
    rig.zoom = 1.0f;
    rig.distance = cameraTuning.distance;
}

// Without a target the anchor is the origin, so offset becomes a world position: offset (0, 2, 0)
// on a target at (5, 0, 3) turns into (5, 2, 3). A second call does not move it.
void detachCamera() {
    CameraRig& rig = cameraRig;
    // The anchor stays where it was.
    if (rig.target) rig.offset = add(rig.offset, positionOf(*rig.target));
    rig.target = nullptr;
    rig.adjustDistance = rig.zoomByWheel = rig.noCollision = true;
    rig.zoom = 1.0f;
    rig.distance = cameraTuning.distance;
}

// The positions do not change here; a rate of 1 makes the next smoothPoint with a positive dt jump
// straight to the target.
void seedCamera() {
    camera.eye.target = {0, 0, -1};
    camera.lookAt.target = {0, 0, 0};
    camera.eye.rate = 1.0;
    camera.lookAt.rate = 1.0;
}

// Rate 0.5 covers 0.5 of the way in half a second and 0.75 in one. For a fixed target two half
// steps equal one whole step. Rates must not exceed 1, or pow gets a negative base.
void smoothPoint(SmoothedPoint& p, double dt) {
    const double k = p.rate;
    // The share of the way covered depends on dt only: rate k covers k of it in one second.
    const double f = 1.0 - std::pow(1.0 - k, dt / k);
    p.position.x += static_cast<float>((p.target.x - p.position.x) * f);
    p.position.y += static_cast<float>((p.target.y - p.position.y) * f);
    p.position.z += static_cast<float>((p.target.z - p.position.z) * f);
}

void updateCamera(double dt) { updateCamera(dt, readLookInput()); }

void updateCamera(double dt, const LookInput& in) {
    CameraRig& rig = cameraRig;
    Camera& cam = camera;
    if (cam.cameraControlEnabled) applyInput(rig, in, dt);
    clampLimits(rig);

    // The eye ends up distance * r behind the pivot and the look-at point r ahead: distance 2
    // gives r = 5, so 10 behind and 5 ahead. The added 1 keeps a direction even at distance 0.
    const float r = rig.distance * rig.distance + 1.0f;
    const float sinPitch = std::sin(cameraPitch);
    const Float3 orbit =
        scale3({std::cos(cameraYaw) * sinPitch, std::cos(cameraPitch), std::sin(cameraYaw) * sinPitch}, r);
    const Float3 anchor = rig.target ? positionOf(*rig.target) : Float3{};
    const Float3 pivot = add(anchor, rig.offset);
    cam.eye.target = subtract(pivot, scale3(orbit, rig.distance));
    cam.lookAt.target = add(pivot, orbit);

    const bool wobble = core::settings.cameraWobble;
    cam.eye.rate = wobble ? cameraTuning.eyeRate : 1.0;
    cam.lookAt.rate = wobble ? cameraTuning.lookAtRate : 1.0;

    if ((in.middleButton == input::Held || in.rightStickButton == input::Held) && playerObject) {
        // The eye target above still used the old distance.
        cam.lookAt.target = positionOf(*playerObject);
        // Just under 1, so the view swings to the player instead of jumping: about 17 percent of
        // the way in a sixtieth of a second.
        cam.lookAt.rate = 0.99999;
        rig.distance = cameraTuning.distance;
        rig.zoom = 1.0f;
    }

    smoothPoint(cam.eye, dt);
    smoothPoint(cam.lookAt, dt);
    const Float3 look = subtract(cam.lookAt.position, cam.eye.position);
    cam.heading = std::atan2(look.z, look.x);

    // Only this copy is pulled in by the ray. The smoothed position stays free of obstacles, so
    // the eye returns at once when the way is clear.
    Float3 eye = cam.eye.position;
    if (rig.distance > 0.1f && !rig.noCollision && dynamicsWorld) {
        const Float3 dir = core::normalize(subtract(cam.eye.position, pivot));
        // Starts 0.1 out from the pivot, and a hit is moved back by 0.1 to keep the eye off the
        // surface: with the eye 10 away and a wall at 4, it lands at 3.9.
        const Float3 from = add(pivot, scale3(dir, 0.1f));
        const btVector3 rayFrom(from.x, from.y, from.z);
        const btVector3 rayTo(cam.eye.position.x, cam.eye.position.y, cam.eye.position.z);
        btCollisionWorld::ClosestRayResultCallback hit(rayFrom, rayTo);
        hit.m_collisionFilterGroup = btBroadphaseProxy::DefaultFilter;
        hit.m_collisionFilterMask = btBroadphaseProxy::AllFilter;
        hit.m_flags = 0;
        dynamicsWorld->rayTest(rayFrom, rayTo, hit);
        if (hit.hasHit()) {
            const btVector3& h = hit.m_hitPointWorld;
            eye = subtract(Float3{h.x(), h.y(), h.z()}, scale3(dir, 0.1f));
        }
    }
    graphics::cameraEyePosition = cam.eye.position;
    core::viewMatrix = core::lookTo(eye, subtract(cam.lookAt.position, eye), {0, 1, 0});
    // The field of view is in degrees and zoom scales the angle: 60 degrees at zoom 0.5 becomes
    // 30, so a smaller zoom magnifies.
    core::projectionMatrix = core::perspective(rig.zoom * core::kPi * (cameraTuning.fieldOfView / 180.0f),
                                               core::settings.aspectRatio, 0.001f, 10000.0f);
}

}  // namespace world
