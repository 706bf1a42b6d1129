// Ground handling for the player (the GroundHandling switch): the support chosen among all
// contacts, steps up and down, the slope limit, coyote time and the jump buffer, and riding a
// support so that the player goes where it carries it.
#include "core/settings.h"
#include "world/world_internal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace world {

PlayerGround playerGround;

const char* groundStateName(uint8_t state) {
    switch (state) {
    case OnGround: return "grounded";
    case OnSteepGround: return "steep";
    default: return "airborne";
    }
}

namespace {

// Below this upward share a contact is a wall or a ceiling, not steep ground.
constexpr double kSteepFrom = 0.05;
// Contacts further apart than this (m) no longer touch.
constexpr double kTouching = 0.02;
// The step probe starts this far above the feet so that the floor itself is not met.
constexpr double kProbeLift = 0.02;
// Rising faster than the support by this (m/s) after a jump: still taking off.
constexpr double kTakeOffClimb = 0.5;

// What the probes pass through: the player itself and sensors.
bool passesThrough(const btCollisionObject* o, const btCollisionObject* self) {
    return o == self || (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
}

double cosineOf(float degrees) { return std::cos(double(degrees) * std::numbers::pi / 180.0); }

// The player's shape swept through the world, skipping itself, sensors and hits whose upward
// normal share lies outside [lowest, highest].
struct Sweep : btCollisionWorld::ClosestConvexResultCallback {
    const btCollisionObject* self;
    double lowest, highest;
    Sweep(const btVector3& from, const btVector3& to, const btCollisionObject* self_, double lowest_, double highest_)
        : ClosestConvexResultCallback(from, to), self(self_), lowest(lowest_), highest(highest_) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (passesThrough(o, self)) return false;
        // A plane's one normal: skipped before the narrow phase when it would be refused anyway.
        if (o->getCollisionShape()->getShapeType() == STATIC_PLANE_PROXYTYPE) {
            const auto* plane = static_cast<const btStaticPlaneShape*>(o->getCollisionShape());
            const btScalar up = (o->getWorldTransform().getBasis() * plane->getPlaneNormal()).y();
            if (up < lowest || up > highest) return false;
        }
        return ClosestConvexResultCallback::needsCollision(proxy);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        const btVector3 n = normalInWorldSpace
                                ? r.m_hitNormalLocal
                                : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        if (n.y() < lowest || n.y() > highest) return 1;
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }
};

struct Hit {
    bool hit = false;
    btScalar fraction = 1;
    btVector3 normal{0, 1, 0}, point{0, 0, 0};
    const btCollisionObject* object = nullptr;
};

Hit sweep(const btVector3& from, const btVector3& to, double lowest, double highest) {
    const btRigidBody& body = *playerObject->body;
    const auto* shape = static_cast<const btConvexShape*>(body.getCollisionShape());
    btTransform a, b;
    a.setIdentity();
    b.setIdentity();
    a.setOrigin(from);
    b.setOrigin(to);
    Sweep s(from, to, &body, lowest, highest);
    dynamicsWorld->convexSweepTest(shape, a, b, s);
    Hit h;
    if (!s.hasHit()) return h;
    h.hit = true;
    h.fraction = s.m_closestHitFraction;
    h.normal = s.m_hitNormalWorld.normalized();
    h.point = s.m_hitPointWorld;
    h.object = s.m_hitCollisionObject;
    return h;
}

void placePlayer(const btVector3& origin) {
    btRigidBody& body = *playerObject->body;
    btTransform t = body.getWorldTransform();
    t.setOrigin(origin);
    body.setWorldTransform(t);
    body.setInterpolationWorldTransform(t);
    playerObject->motionState->setWorldTransform(t);
    refreshBounds(*playerObject);
}

// Whether anything but the player and sensors has its bounds where the player's shape sweeps from
// a to b (walkable planes only with floors): the broad phase alone, so that open ground and open
// air cost no sweep.
bool somethingIn(const btVector3& a, const btVector3& b, double walkable, bool floors) {
    struct Near : btBroadphaseAabbCallback {
        const btCollisionObject* self = nullptr;
        double walkable = 1;
        bool floors = false;
        btVector3 lo, hi;
        bool found = false;
        bool process(const btBroadphaseProxy* proxy) override {
            const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (passesThrough(o, self)) return true;
            if (o->getCollisionShape()->getShapeType() == STATIC_PLANE_PROXYTYPE) {
                // Unbounded: met when the bounds' corner deepest along its normal is behind it.
                const auto* plane = static_cast<const btStaticPlaneShape*>(o->getCollisionShape());
                const btTransform& t = o->getWorldTransform();
                const btVector3 n = t.getBasis() * plane->getPlaneNormal();
                if (!floors && n.y() >= walkable) return true;
                const btVector3 deepest(n.x() >= 0 ? lo.x() : hi.x(), n.y() >= 0 ? lo.y() : hi.y(),
                                        n.z() >= 0 ? lo.z() : hi.z());
                if (n.dot(deepest - t(plane->getPlaneNormal() * plane->getPlaneConstant())) > 0) return true;
            } else {
                // The broad phase grows every object's bounds by the contact threshold: without that
                // the tread stood on lies below the lifted feet and a riser not yet within reach is
                // not ahead.
                const btScalar g = gContactBreakingThreshold;
                if (!TestAabbAgainstAabb2(lo, hi, proxy->m_aabbMin + btVector3(g, g, g),
                                          proxy->m_aabbMax - btVector3(g, g, g)))
                    return true;
            }
            found = true;
            return false;
        }
    } near;
    const btRigidBody& body = *playerObject->body;
    near.self = &body;
    near.walkable = walkable;
    near.floors = floors;
    btVector3 lo, hi;
    body.getCollisionShape()->getAabb(btTransform(btQuaternion::getIdentity(), a), lo, hi);
    btVector3 lo2, hi2;
    body.getCollisionShape()->getAabb(btTransform(btQuaternion::getIdentity(), b), lo2, hi2);
    lo.setMin(lo2);
    hi.setMax(hi2);
    near.lo = lo;
    near.hi = hi;
    dynamicsWorld->getBroadphase()->aabbTest(lo, hi, near);
    return near.found;
}

btVector3 bullet(core::Float3 v) { return {v.x, v.y, v.z}; }

// Walking into a riser no higher than the step height: the player is lifted onto it and the
// velocity set this frame carries it forward. The distance it was moved forward (0: there was
// nothing to step onto).
btScalar stepUp(const btVector3& direction, float speed, double dt) {
    PlayerGround& g = playerGround;
    const PlayerTuning& t = playerTuning;
    const double walkable = cosineOf(t.maxSlope);
    const btVector3 at = playerObject->body->getWorldTransform().getOrigin();
    // Only a riser met within this frame's travel: lifted earlier, the player would drop onto
    // the tread's edge.
    const btScalar reach = btScalar(double(speed) * dt + 0.02);
    const btVector3 low = at + btVector3(0, btScalar(kProbeLift), 0);
    if (!somethingIn(low, low + direction * reach, walkable, false)) return 0;
    g.probed = true;
    g.probeFrom = low;
    g.probeTo = low + direction * reach;
    const Hit wall = sweep(low, g.probeTo, -1.0, walkable - 1e-6);
    if (!wall.hit) return 0;
    const btScalar ahead = reach * wall.fraction;
    // Room above, under any ceiling.
    const btScalar headroom = t.stepHeight + 0.02f;
    const btVector3 top = at + btVector3(0, headroom, 0);
    btScalar rise = headroom;
    if (const Hit ceiling = sweep(low, top, -2.0, kSteepFrom); ceiling.hit)
        rise = btScalar(kProbeLift) + (headroom - btScalar(kProbeLift)) * ceiling.fraction;
    const btVector3 raised = at + btVector3(0, rise, 0);
    const btVector3 over = raised + direction * (ahead + 0.02f);
    if (sweep(raised, over, -1.0, walkable - 1e-6).hit) return 0;  // higher than a step: a wall
    const Hit tread = sweep(over, over - btVector3(0, rise, 0), walkable, 2.0);
    if (!tread.hit) return 0;
    const btScalar height = rise * (1 - tread.fraction);
    if (height <= 0.005f || height > t.stepHeight + 0.01f) return 0;
    // Onto the tread, just over its edge.
    placePlayer(over - btVector3(0, rise - height - 0.002f, 0));
    return ahead + 0.02f;
}

// The normal of what lies under the player's axis: a contact on a tread's edge leans, the tread
// does not. Up when nothing is there or the support is flat.
btVector3 surfaceBelow() {
    const btVector3& n = playerGround.normal;
    if (n.y() > 0.999f) return n;
    const btRigidBody& body = *playerObject->body;
    const btVector3 at = body.getWorldTransform().getOrigin();
    const btVector3 to = at - btVector3(0, playerObject->dimensions.y + playerTuning.snapDistance, 0);
    struct Below : btCollisionWorld::ClosestRayResultCallback {
        const btCollisionObject* self;
        Below(const btVector3& a, const btVector3& b, const btCollisionObject* s)
            : ClosestRayResultCallback(a, b), self(s) {}
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (passesThrough(o, self)) return false;
            return ClosestRayResultCallback::needsCollision(proxy);
        }
    } below(at, to, &body);
    dynamicsWorld->rayTest(at, to, below);
    if (!below.hasHit() || below.m_hitNormalWorld.y() <= 0) return btVector3(0, 1, 0);
    return below.m_hitNormalWorld.normalized();
}

}  // namespace

const btCollisionObject* searchGround(const std::vector<btPersistentManifold*>& playerManifolds) {
    PlayerGround& g = playerGround;
    const PlayerTuning& t = playerTuning;
    const uint8_t before = g.state;
    g.probed = g.stepped = false;
    btRigidBody& body = *playerObject->body;
    const double walkable = cosineOf(t.maxSlope);

    const btCollisionObject* best = nullptr;
    btVector3 normal(0, 1, 0), point(0, 0, 0);
    for (const btPersistentManifold* m : playerManifolds) {
        const bool playerFirst = m->getBody0() == &body;
        const btCollisionObject* other = playerFirst ? m->getBody1() : m->getBody0();
        for (int j = 0; j < m->getNumContacts(); ++j) {
            const btManifoldPoint& c = m->getContactPoint(j);
            if (c.getDistance() > kTouching) continue;
            btVector3 n = c.m_normalWorldOnB * (playerFirst ? 1 : -1);
            if (n.length2() <= 0) continue;
            n.normalize();
            const btVector3& p = playerFirst ? c.m_positionWorldOnB : c.m_positionWorldOnA;
            const bool flatter = !best || n.y() > normal.y() + 1e-4;
            const bool asFlatHigher = best && std::fabs(n.y() - normal.y()) <= 1e-4 && p.y() > point.y();
            if (flatter || asFlatHigher) best = other, normal = n, point = p;
        }
    }
    if (best && normal.y() < kSteepFrom) best = nullptr;

    const btVector3 v = body.getLinearVelocity();
    const bool takingOff = g.jumped && v.y() > g.lastGroundVelocity.y() + kTakeOffClimb;
    if (takingOff) best = nullptr;

    // Off the edge of a step or over a crest: down to ground within the snap distance. In the
    // air, ground just below lands the player even before a contact is made (a rising lift).
    const bool walking = before == OnGround && !g.jumped;
    if ((!best || normal.y() < walkable) && !takingOff && v.y() <= g.lastGroundVelocity.y() + kTakeOffClimb) {
        const btVector3 at = body.getWorldTransform().getOrigin();
        const btVector3 from = at + btVector3(0, btScalar(kProbeLift), 0);
        const btVector3 to = at - btVector3(0, walking ? t.snapDistance : btScalar(kTouching), 0);
        if (const Hit hit = somethingIn(from, to, walkable, true) ? sweep(from, to, walkable, 2.0) : Hit{}; hit.hit) {
            const btVector3 landed = from.lerp(to, hit.fraction);
            if (walking && landed.y() < at.y()) {
                placePlayer(landed);
                body.setLinearVelocity(btVector3(v.x(), 0, v.z()));
            }
            best = hit.object;
            normal = hit.normal;
            point = hit.point;
        }
    }

    g.supported = best != nullptr;
    g.object = best;
    g.normal = best ? normal : btVector3(0, 1, 0);
    g.point = best ? point : btVector3(0, 0, 0);
    if (!best) g.state = InAir;
    else g.state = normal.y() >= walkable ? OnGround : OnSteepGround;
    if (g.state == OnGround) g.jumped = false;
    else g.carried = 0;
    return g.state == OnGround ? best : nullptr;
}

void rideWithGround(const btCollisionObject& support, double dt) {
    PlayerCharacter& p = playerCharacter;
    PlayerGround& g = playerGround;
    const btVector3 own = playerObject->body->getWorldTransform().getOrigin();
    const btVector3 r = own - support.getWorldTransform().getOrigin();
    btVector3 velocity(0, 0, 0), spin(0, 0, 0);
    btScalar rise = 0;
    if (const btRigidBody* body = btRigidBody::upcast(&support)) {
        spin = btVector3(0, body->getAngularVelocity().y(), 0);
        velocity = body->getLinearVelocity();
        btScalar over = btScalar(dt);
        // A kinematic body already stands where the next step leaves it and moves there at the
        // velocity that step gives it; its own velocity is the last step's. A player carried at
        // any other rate than that step's sinks into a rising lift and is thrown off it.
        if (const btScalar stepped = steppedSeconds(dt); body->isKinematicObject() && stepped > 0) {
            btVector3 angular;
            btTransformUtil::calculateVelocity(body->getInterpolationWorldTransform(), body->getWorldTransform(),
                                               stepped, velocity, angular);
            spin = btVector3(0, angular.y(), 0);
            over = stepped;
            rise = std::max(btScalar(0), velocity.y() * stepped);
        }
        if (over > 0) {
            // Along the chord of the circle, not its tangent, which would carry the player outward.
            const btVector3 turned = r.rotate(btVector3(0, 1, 0), spin.y() * over);
            velocity += (turned - r) / over;
        } else {
            velocity += spin.cross(r);
        }
    }
    // The step meets a rising support already raised by this frame's rise, the player still
    // where the last step left it: as high above as the last rise carried it. The rest of this
    // rise would be met inside the support: the player is put over it.
    if (rise > g.carried) placePlayer(own + btVector3(0, rise - g.carried, 0));
    g.carried = rise;
    p.groundSpin = {spin.x(), spin.y(), spin.z()};
    p.groundVelocity = {velocity.x(), velocity.y(), velocity.z()};
}

bool moveOnGround(float speed, core::Float3 d, bool jump, double dt) {
    if (!playerObject) return false;
    PlayerCharacter& p = playerCharacter;
    PlayerGround& g = playerGround;
    const PlayerTuning& t = playerTuning;
    btRigidBody& body = *playerObject->body;

    g.sinceJumpPress = jump && !g.jumpHeld ? 0.0 : g.sinceJumpPress + dt;
    g.jumpHeld = jump;
    if (g.state == OnGround) {
        g.sinceGround = 0;
        g.lastGroundVelocity = bullet(p.groundVelocity);
    } else {
        // Just walked off: without keepPlatformVelocity the support's velocity stays behind.
        if (g.sinceGround == 0 && !g.jumped && !t.keepPlatformVelocity) {
            const btVector3 left(g.lastGroundVelocity.x(), 0, g.lastGroundVelocity.z());
            body.setLinearVelocity(body.getLinearVelocity() - left);
        }
        g.sinceGround += dt;
    }

    btVector3 direction(d.x, d.y, d.z);
    btVector3 flat(d.x, 0, d.z);
    btScalar travel = speed * std::min(btScalar(1), flat.length());
    btScalar share = 1;  // of the speed left for the frame after a step's move forward
    if (g.state == OnGround && travel > 0 && dt > 0) {
        const btScalar moved = stepUp(flat.normalized(), travel, dt);
        g.stepped = moved > 0;
        if (g.stepped) share = std::max(btScalar(0.5), 1 - moved / (travel * btScalar(dt)));
    }

    const float err = direction.isZero() ? 0.0f : turnError(body, direction);
    float turnRate = t.airTurnRate;
    if (g.state == OnGround) {
        // Along the ground at the full horizontal speed, up or down the slope.
        btVector3 v = flat * (speed * share);
        const btVector3 n = surfaceBelow();
        if (n.y() > 0) v.setY(-(n.x() * v.x() + n.z() * v.z()) / n.y());
        body.setLinearVelocity(v + bullet(p.groundVelocity));
        turnRate = t.turnRate;
    } else {
        if (g.state == OnSteepGround) {
            // Nothing of the input pushes up steep ground.
            btVector3 downhill(g.normal.x(), 0, g.normal.z());
            if (downhill.length2() > 1e-8) {
                downhill.normalize();
                const btScalar into = direction.dot(downhill);
                if (into < 0) direction -= downhill * into;
            }
        }
        body.applyCentralForce(direction * t.airForce);
    }
    body.setAngularVelocity(btVector3(p.groundSpin.x, err * turnRate + p.groundSpin.y, p.groundSpin.z));

    const bool coyote = g.state == InAir && !g.jumped && g.sinceGround <= t.coyoteTime;
    if (!(g.sinceJumpPress <= t.jumpBuffer && (g.state == OnGround || coyote))) return false;
    const btVector3 v = body.getLinearVelocity();
    const btVector3 ground = g.state == OnGround ? bullet(p.groundVelocity) : g.lastGroundVelocity;
    btVector3 jumped;
    if (t.keepPlatformVelocity) {
        jumped = btVector3((v.x() - ground.x()) * t.jumpCarry + ground.x(), t.jumpSpeed + std::max(ground.y(), 0.0f),
                           (v.z() - ground.z()) * t.jumpCarry + ground.z());
    } else {
        jumped = btVector3(v.x() * t.jumpCarry, t.jumpSpeed, v.z() * t.jumpCarry);
    }
    body.setLinearVelocity(jumped);
    g.jumped = true;
    g.sinceJumpPress = 1e9;
    g.state = InAir;
    return true;
}

}  // namespace world
