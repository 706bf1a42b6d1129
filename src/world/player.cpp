// The player controller: movement relative to the camera, support from the contacts, riding
// moving platforms, turning toward the motion, jumping, the animation clip by move state, and
// flying the free camera while it is detached.
#include "core/log.h"
#include "core/settings.h"
#include "model/model.h"
#include "platform/platform.h"
#include "world/world_internal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace world {

PlayerCharacter playerCharacter;
PlayerTuning playerTuning;

namespace {

using core::Float3;

// The player's manifold list of the last step, copied into storage kept across frames.
std::vector<btPersistentManifold*> manifoldCopy;

Float3 toFloat3(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

bool active(const input::InputBinding& binding) { return input::isDown(binding); }

// The skinned character picks its own clips (updateLocomotion); the fixed clip choice is left out.
void setClip(unsigned int clip) {
    if (!core::settings.skinnedCharacter) model::playerModel.animation.currentClip = clip;
}

// JumpStarted and Landed last one frame.
MoveChoice settle(uint8_t moveState) {
    if (moveState == JumpStarted) return {Airborne, kClipAirborne};
    if (moveState == Landed) return {Grounded, kClipStanding};
    return {moveState, -1};
}

void apply(const MoveChoice& choice) {
    playerCharacter.moveState = choice.moveState;
    if (choice.clip >= 0) setClip(static_cast<unsigned int>(choice.clip));
}

// ---- The skinned character's clips ------------------------------------------------------------

// Ground speeds (m/s) between standing and walking, and between walking and running.
constexpr float kWalkFrom = 0.3f, kRunFrom = 3.0f;

struct Locomotion {
    bool prepared = false;
    unsigned int idle = kClipStanding, walk = 0, run = 0, jump = kClipJumpOrLanding, fall = kClipAirborne;
    int feet[2] = {-1, -1};
    float walkFootSpeed = 0, runFootSpeed = 0;  // metres per clip second
    bool jumping = false;                       // the Jump clip plays once from take-off
};
Locomotion locomotion;

int boneNamed(const model::Animation& a, const wchar_t* name) {
    for (const model::Bone* b : a.bones)
        if (b->name == name) return b->index;
    return -1;
}

// A chosen character's clips by role: the configured clip, else one found by name; a role
// without a clip falls back (Jump and Fall to Idle, Run to Walk, Walk to Idle, Idle to the first
// clip) with one log line. Each clip learns the roles it plays.
void chooseRoleClips(model::Model& m) {
    Locomotion& l = locomotion;
    model::Animation& a = m.animation;
    const core::Settings& s = core::settings;
    struct Role {
        const char* name;
        const std::wstring& chosen;
        unsigned int& clip;
        const unsigned int* fallback;
        const char* fallbackName;
    };
    const unsigned int first = 0;
    Role roles[] = {{"Idle", s.clipIdle, l.idle, &first, "the first clip"},
                    {"Walk", s.clipWalk, l.walk, &l.idle, "Idle"},
                    {"Run", s.clipRun, l.run, &l.walk, "Walk"},
                    {"Jump", s.clipJump, l.jump, &l.idle, "Idle"},
                    {"Fall", s.clipFall, l.fall, &l.idle, "Idle"}};
    for (Role& r : roles) {
        r.clip = model::findRoleClip(a, platform::toUtf8(r.chosen), r.name);
        if (r.clip != model::kNoClip) continue;
        r.clip = *r.fallback;
        core::writeLog(core::LogWarning, true,
                       L"No clip for the role " + platform::fromUtf8(r.name) +
                           (r.chosen.empty() ? L"" : L" (\"" + r.chosen + L"\" not found)") + L": it plays " +
                           platform::fromUtf8(r.fallbackName) + L".\n");
    }
    for (model::AnimClip& clip : a.clips) clip.role.clear();
    for (const Role& r : roles) {
        if (r.clip >= a.clips.size()) continue;
        std::string& role = a.clips[r.clip].role;
        if (!role.empty()) role.push_back('/');
        role.append(r.name);
    }
}

void prepareLocomotion(model::Model& m) {
    Locomotion& l = locomotion;
    const model::Animation& a = m.animation;
    if (m.chosen) {
        chooseRoleClips(m);
        const std::vector<int> feet = model::footBones(a);
        l.feet[0] = feet.size() > 0 ? feet[0] : -1;
        l.feet[1] = feet.size() > 1 ? feet[1] : -1;
    } else {
        l.idle = model::findClip(a, "Idle", kClipStanding);
        l.walk = model::findClip(a, "Walk", playerTuning.walkClip);
        l.run = model::findClip(a, "Run", playerTuning.runClip);
        l.jump = model::findClip(a, "Jump", kClipJumpOrLanding);
        l.fall = model::findClip(a, "Fall", kClipAirborne);
        l.feet[0] = boneNamed(a, L"Foot.L");
        l.feet[1] = boneNamed(a, L"Foot.R");
    }
    // Bone space is in file units: a hundredth of the model's scale in metres (a chosen
    // character: what its file's units and scale make of one unit).
    const float metres = m.chosen
                             ? core::length({m.fileToCharacter.m[0], m.fileToCharacter.m[1], m.fileToCharacter.m[2]})
                             : 0.01f * m.scale.x;
    auto footSpeed = [&](unsigned int clip) {
        return metres *
               std::max(model::footContactSpeed(a, clip, l.feet[0]), model::footContactSpeed(a, clip, l.feet[1]));
    };
    l.walkFootSpeed = footSpeed(l.walk);
    l.runFootSpeed = footSpeed(l.run);
    l.prepared = true;
}

// Picks the clip by what the player does and plays it: Jump once from take-off, Fall while in the
// air, Idle, Walk or Run by ground speed, Walk and Run at the rate that keeps the feet planted.
void updateLocomotion(double dt, bool tookOff, float groundSpeed, float climbSpeed) {
    model::Model& m = model::playerModel;
    model::Animation& a = m.animation;
    if (a.clips.empty()) return;
    Locomotion& l = locomotion;
    if (!l.prepared) prepareLocomotion(m);
    const PlayerCharacter& p = playerCharacter;
    if (tookOff) l.jumping = true;
    const bool jumpDone = a.currentClip == l.jump && a.time >= a.clips[l.jump].duration;
    // Just after take-off the support may still touch: the jump goes on while the body rises.
    const PlayerTuning& t = playerTuning;
    if (l.jumping &&
        (jumpDone || (p.moveState == Grounded && climbSpeed < t.jumpSettleClimb && a.time > t.jumpSettleSeconds)))
        l.jumping = false;
    unsigned int clip;
    double rate = model::animationTuning.rate;  // the unskinned character's playback speed
    bool loop = true;
    if (l.jumping) {
        clip = l.jump;
        loop = false;
    } else if (p.moveState != Grounded && p.moveState != Landed) {
        clip = l.fall;
    } else if (groundSpeed < kWalkFrom) {
        clip = l.idle;
    } else {
        const bool running = groundSpeed >= kRunFrom;
        clip = running ? l.run : l.walk;
        const float footSpeed = running ? l.runFootSpeed : l.walkFootSpeed;
        if (footSpeed > 0) rate = std::clamp(double(groundSpeed / footSpeed), 0.25, 4.0);
    }
    if (clip >= a.clips.size()) clip = 0;
    a.crossFade(clip, model::animationTuning.crossFadeSeconds);
    a.updateBlended(dt, rate, loop);
}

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

bool jumpClipPlaying() { return locomotion.jumping; }
void setJumpClipPlaying(bool playing) { locomotion.jumping = playing; }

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
    const PlayerTuning& t = playerTuning;
    const float speed = in.sprint ? t.runSpeed : t.walkSpeed;
    const bool attached = cameraRig.target == playerObject;
    const Float3 d = inputDirection(in, attached);

    manifoldCopy.clear();
    if (const auto* list = contactManifoldsByObject.find(playerObject->body))
        manifoldCopy.insert(manifoldCopy.end(), list->begin(), list->end());
    updateGroundAndAnimation(manifoldCopy, dt);

    if (core::settings.groundHandling) {
        if (p.playerControlEnabled && attached) {
            if (moveOnGround(speed, d, in.jump, dt)) {
                p.moveState = JumpStarted;
                setClip(kClipJumpOrLanding);
            }
        } else if (camera.cameraControlEnabled) {
            moveOnGround(speed, Float3{}, false, dt);
            const float step = speed * cameraRig.distance * static_cast<float>(dt);
            cameraRig.offset = core::add(cameraRig.offset, core::scale3(d, step));
        }
    } else if (p.playerControlEnabled && attached) {
        movePlayer(speed, d);
        if (in.jump && p.moveState == Grounded) {
            btRigidBody& body = *playerObject->body;
            const btVector3 v = body.getLinearVelocity();
            body.setLinearVelocity(btVector3(v.x() * t.jumpCarry, t.jumpSpeed, v.z() * t.jumpCarry));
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

MoveChoice nextMoveState(uint8_t moveState, SupportSearch search) {
    MoveChoice choice = settle(moveState);
    // A steep point before the support has already made the player airborne.
    if (search.steepBefore || !search.supported) choice = {Airborne, kClipAirborne};
    if (search.supported && choice.moveState != Grounded) choice = {Landed, kClipJumpOrLanding};
    return choice;
}

void updateGroundAndAnimation(const std::vector<btPersistentManifold*>& playerManifolds, double dt) {
    PlayerCharacter& p = playerCharacter;
    p.groundVelocity = {};
    p.groundSpin = {};
    const bool skinned = core::settings.skinnedCharacter;
    const bool tookOff = p.moveState == JumpStarted;
    if (!skinned) model::playerModel.animation.update(dt);
    if (!playerObject) {
        apply(settle(p.moveState));
        return;
    }
    btRigidBody& body = *playerObject->body;

    if (core::settings.groundHandling) {
        const btCollisionObject* support = searchGround(playerManifolds);
        if (support) rideWithGround(*support, dt);
        apply(nextMoveState(p.moveState, {support != nullptr, false}));
    } else {
        const double maxAngle = double(playerTuning.supportAngle) * std::numbers::pi / 180.0;
        const btCollisionObject* support = nullptr;
        btVector3 normal(0, 1, 0), point(0, 0, 0);
        SupportSearch search;
        for (const btPersistentManifold* m : playerManifolds) {
            // The player comes first in its manifolds; should it not, the normal points away from it.
            const bool playerFirst = m->getBody0() == &body;
            const btCollisionObject* other = playerFirst ? m->getBody1() : m->getBody0();
            for (int j = 0; j < m->getNumContacts() && !support; ++j) {
                const btManifoldPoint& c = m->getContactPoint(j);
                const btVector3 n = c.m_normalWorldOnB * (playerFirst ? 1 : -1);
                const double length = n.length();
                const double cosine = length > 0 ? std::clamp(double(n.y()) / length, -1.0, 1.0) : 0.0;
                if (std::acos(cosine) <= maxAngle) {
                    support = other;
                    normal = n / btScalar(length);
                    point = playerFirst ? c.m_positionWorldOnB : c.m_positionWorldOnA;
                } else {
                    search.steepBefore = true;
                }
            }
            if (support) break;
        }
        search.supported = support != nullptr;
        if (support) rideOn(*support);
        apply(nextMoveState(p.moveState, search));
        PlayerGround& g = playerGround;
        g.supported = search.supported;
        g.object = support;
        g.normal = normal;
        g.point = point;
        g.state = p.moveState == Grounded || p.moveState == Landed ? OnGround : InAir;
    }
    body.setAngularVelocity(btVector3(0, 0, 0));
    if (skinned) {
        const btVector3 v = body.getLinearVelocity();
        const float groundSpeed = std::hypot(v.x() - p.groundVelocity.x, v.z() - p.groundVelocity.z);
        updateLocomotion(dt, tookOff, groundSpeed, v.y());
    }
}

float turnError(const btRigidBody& body, const btVector3& direction) {
    const btVector3 f = quatRotate(body.getOrientation(), btVector3(0, 0, 1));
    const double q = double(direction.dot(f)) / std::sqrt(double(direction.length2()) * double(f.length2()));
    const float err = static_cast<float>(std::acos(std::clamp(q, -1.0, 1.0)));
    return f.cross(direction).y() < 0 ? -err : err;
}

void movePlayer(float speed, Float3 d) {
    if (!playerObject) return;
    PlayerCharacter& p = playerCharacter;
    btRigidBody& body = *playerObject->body;
    const btVector3 direction(d.x, d.y, d.z);
    const btVector3 v = direction * speed;
    const float err = v.isZero() ? 0.0f : turnError(body, direction);
    const PlayerTuning& t = playerTuning;
    float turnRate;
    if (p.moveState == Grounded) {
        body.setLinearVelocity(v + btVector3(p.groundVelocity.x, p.groundVelocity.y, p.groundVelocity.z));
        turnRate = t.turnRate;
    } else {
        body.applyCentralForce(direction * t.airForce);
        turnRate = t.airTurnRate;
    }
    body.setAngularVelocity(btVector3(p.groundSpin.x, err * turnRate + p.groundSpin.y, p.groundSpin.z));
}

}  // namespace world
