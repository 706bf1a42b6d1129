// The player controller: movement relative to the camera, support from the contacts, riding
// moving platforms, turning toward the motion, jumping, the animation clip by move state, and
// flying the free camera while it is detached.
#include "model/model.h"
#include "world/world_internal.h"

#include <algorithm>
#include <cmath>

namespace world {

PlayerCharacter playerCharacter;

namespace {

using core::Float3;

// 36 degrees: the steepest contact normal that still carries the player.
constexpr double kMaxSupportAngle = 0.6283185307179586;

// The player's manifold list of the last step, copied into storage kept across frames.
std::vector<btPersistentManifold*> manifoldCopy;

Float3 toFloat3(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

bool active(const input::InputBinding& binding) { return input::isDown(binding); }

void setClip(unsigned int clip) { model::playerModel.animation.currentClip = clip; }

// The direction the input asks for, relative to the camera's heading (attached) or view (free).
Float3 inputDirection(const MoveInput& in, bool attached) {
    const float heading = camera.heading;
    const float c = std::cos(heading), s = std::sin(heading);
    const float lx = in.stickX, ly = in.stickY;
    Float3 d;
    const auto addXZ = [&d](float x, float z) { d.x += x, d.z += z; };
    if (attached) {
        if (in.forward) addXZ(c, s);
        if (in.backward) addXZ(-c, -s);
        if (in.left) addXZ(-s, c);
        if (in.right) addXZ(s, -c);
        addXZ(s * lx + c * ly, s * ly - c * lx);
        // Two keys move at full speed, a stick pushed halfway at half speed.
        if (core::length(d) > 1.0f) d = core::normalize(d);
        return d;
    }
    const Float3 look = core::subtract(camera.lookAt.position, camera.eye.position);
    if (in.forward) d = core::normalize(look);
    if (in.backward) d = core::normalize(core::subtract(d, look));
    if (in.left) addXZ(-s, c);
    if (in.right) addXZ(s, -c);
    d.x += c * ly + lx * look.x;
    d.y += lx * look.y;
    d.z += s * ly - lx * look.z;
    return d;
}

// The support o under the player: its velocity at the player's position and its spin.
void rideOn(const btCollisionObject& support) {
    PlayerCharacter& p = playerCharacter;
    btTransform own;
    playerObject->motionState->getWorldTransform(own);
    const btVector3 r = own.getOrigin() - support.getWorldTransform().getOrigin();
    btVector3 velocity(0, 0, 0), spin(0, 0, 0);
    if (const btRigidBody* body = btRigidBody::upcast(&support)) {
        spin = btVector3(0, body->getAngularVelocity().y(), 0);
        velocity = body->getLinearVelocity() + spin.cross(r);
    }
    velocity.setY(0);
    p.groundSpin = toFloat3(spin);
    p.groundVelocity = toFloat3(velocity);
}

}  // namespace

MoveInput readMoveInput() {
    const input::InputBinding* keys = input::keyboard.slots;
    const input::GameController& pad = input::controllers[0];
    MoveInput in;
    in.forward = active(keys[input::kSlotForward]);
    in.backward = active(keys[input::kSlotBackward]);
    in.left = active(keys[input::kSlotLeft]);
    in.right = active(keys[input::kSlotRight]);
    in.sprint = active(keys[input::kSlotSprint]) || active(pad.bindings[input::kButtonB]);
    in.jump = active(keys[input::kSlotJump]) || active(pad.bindings[input::kButtonA]);
    in.stickX = pad.leftStickX.delta;
    in.stickY = pad.leftStickY.delta;
    return in;
}

void updatePlayer(double dt) { updatePlayer(dt, readMoveInput()); }

void updatePlayer(double dt, const MoveInput& in) {
    if (!playerObject) return;
    PlayerCharacter& p = playerCharacter;
    const float speed = p.speedFactor * (in.sprint ? 8.0f : 4.0f);
    const bool attached = cameraRig.target == playerObject;
    const Float3 d = inputDirection(in, attached);

    manifoldCopy.clear();
    if (const auto* list = contactManifoldsByObject.find(playerObject->body))
        manifoldCopy.insert(manifoldCopy.end(), list->begin(), list->end());
    updateGroundAndAnimation(manifoldCopy, dt);

    if (p.playerControlEnabled && attached) {
        movePlayer(speed, d);
        if (in.jump && p.moveState == Grounded) {
            btRigidBody& body = *playerObject->body;
            const btVector3 v = body.getLinearVelocity();
            body.setLinearVelocity(btVector3(v.x() * 0.3f, p.jumpSpeed, v.z() * 0.3f));
            p.moveState = JumpStarted;
            setClip(kClipJumpOrLanding);
        }
    } else if (camera.cameraControlEnabled) {
        // The free camera flies; the player stands still on its support.
        movePlayer(speed, Float3{});
        const float step = speed * cameraRig.distance * static_cast<float>(dt);
        cameraRig.offset = core::add(cameraRig.offset, core::scale3(d, step));
    }
}

void updateGroundAndAnimation(const std::vector<btPersistentManifold*>& playerManifolds, double dt) {
    PlayerCharacter& p = playerCharacter;
    p.groundVelocity = {};
    p.groundSpin = {};
    model::playerModel.animation.update(dt);
    if (p.moveState == JumpStarted) {
        p.moveState = Airborne;
        setClip(kClipAirborne);
    } else if (p.moveState == Landed) {
        p.moveState = Grounded;
        setClip(kClipStanding);
    }
    if (!playerObject) return;
    btRigidBody& body = *playerObject->body;

    const btCollisionObject* support = nullptr;
    for (const btPersistentManifold* m : playerManifolds) {
        // The player comes first in its manifolds; should it not, the normal points away from it.
        const bool playerFirst = m->getBody0() == &body;
        const btCollisionObject* other = playerFirst ? m->getBody1() : m->getBody0();
        for (int j = 0; j < m->getNumContacts() && !support; ++j) {
            const btVector3 n = m->getContactPoint(j).m_normalWorldOnB * (playerFirst ? 1 : -1);
            const double length = n.length();
            const double cosine = length > 0 ? std::clamp(double(n.y()) / length, -1.0, 1.0) : 0.0;
            if (std::acos(cosine) <= kMaxSupportAngle) {
                support = other;
            } else {
                p.moveState = Airborne;
                setClip(kClipAirborne);
            }
        }
        if (support) break;
    }
    if (support) {
        rideOn(*support);
        if (p.moveState != Grounded) {
            p.moveState = Landed;
            setClip(kClipJumpOrLanding);
        }
    } else {
        setClip(kClipAirborne);
        p.moveState = Airborne;
    }
    body.setAngularVelocity(btVector3(0, 0, 0));
}

void movePlayer(float speed, Float3 d) {
    if (!playerObject) return;
    PlayerCharacter& p = playerCharacter;
    btRigidBody& body = *playerObject->body;
    const btVector3 direction(d.x, d.y, d.z);
    const btVector3 v = direction * speed;
    float err = 0.0f;
    if (!v.isZero()) {
        const btVector3 f = quatRotate(body.getOrientation(), btVector3(0, 0, 1));
        const double q = double(direction.dot(f)) / std::sqrt(double(direction.length2()) * double(f.length2()));
        err = static_cast<float>(std::acos(std::clamp(q, -1.0, 1.0)));
        if (f.cross(direction).y() < 0) err = -err;
    }
    float turnRate;
    if (p.moveState == Grounded) {
        body.setLinearVelocity(v + btVector3(p.groundVelocity.x, p.groundVelocity.y, p.groundVelocity.z));
        turnRate = 10.0f;
    } else {
        body.applyCentralForce(direction * 500.0f);
        turnRate = 3.0f;
    }
    body.setAngularVelocity(btVector3(p.groundSpin.x, err * turnRate + p.groundSpin.y, p.groundSpin.z));
}

}  // namespace world
