// Loading a map into the world: its objects in place of the old ones, the player and camera at
// its start; its kinematic motions, conveyor belts and hinges; the console's "loadmap".
#include "core/game_state.h"
#include "core/log.h"
#include "model/model.h"
#include "world/map.h"
#include "world/world_internal.h"

#include <cmath>

namespace world {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;
// Where initPhysics puts the player.
const btVector3 kPlayerStart(1.0f, 0.3f, -1.0f);

struct Motion {
    WorldObject* object = nullptr;
    size_t index = 0;
    MapMotion motion;
    float basis[3][3];
    core::Float3 position;
    double rate = 0;     // radians per second of the slide's or the turn's angle
    double angle = 0;    // slide, rotate: back to 0 (not wrapped) at a whole turn
    double seconds = 0;  // path
    double length = 0;   // path: along all its points
};

struct Conveyor {
    btRigidBody* body = nullptr;
    btVector3 velocity;
};

struct LoadedMap {
    bool active = false;
    std::wstring name;
    std::vector<Motion> motions;
    std::vector<Conveyor> conveyors;
    std::vector<btTypedConstraint*> hinges;
};

LoadedMap loaded;

btVector3 toBullet(core::Float3 v) { return btVector3(v.x, v.y, v.z); }

double distance(core::Float3 a, core::Float3 b) {
    const double x = double(b.x) - a.x, y = double(b.y) - a.y, z = double(b.z) - a.z;
    return std::sqrt(x * x + y * y + z * z);
}

// A render matrix with the basis (column vectors) and the origin.
core::Matrix placedMatrix(const float b[3][3], core::Float3 origin) {
    core::Matrix m = core::translation(origin.x, origin.y, origin.z);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m.m[4 * r + c] = b[c][r];
    return m;
}

// Belts keep their velocity through every internal step: Bullet derives a kinematic body's
// velocity from its (unchanging) transform at the start of each simulation call.
void driveConveyors(btDynamicsWorld*, btScalar) {
    for (const Conveyor& c : loaded.conveyors) c.body->setLinearVelocity(c.velocity);
}

// Where a path motion is after t seconds: a wait at the first point, the way to the last, a wait
// there, the way back.
core::Float3 pathOffset(const Motion& m, double t) {
    const MapMotion& p = m.motion;
    const double travel = m.length / p.speed;
    const double cycle = 2 * (travel + p.wait);
    double s = std::fmod(t, cycle);
    double along;
    if (s < p.wait) along = 0;
    else if ((s -= p.wait) < travel) along = s * p.speed;
    else if ((s -= travel) < p.wait) along = m.length;
    else along = m.length - (s - p.wait) * p.speed;
    for (size_t i = 0; i + 1 < p.points.size(); ++i) {
        const core::Float3 a = p.points[i], b = p.points[i + 1];
        const double piece = distance(a, b);
        if (along <= piece || i + 2 == p.points.size()) {
            const double f = piece > 0 ? std::min(along / piece, 1.0) : 1.0;
            return {float(a.x + (b.x - a.x) * f), float(a.y + (b.y - a.y) * f), float(a.z + (b.z - a.z) * f)};
        }
        along -= piece;
    }
    return p.points.front();
}

void advance(Motion& m, double dt) {
    m.angle += dt * m.rate;
    if (std::fabs(m.angle) >= kTwoPi) m.angle = 0.0;
    m.seconds += dt;
}

// The motion's place this frame, written as the built-in platforms write theirs.
void place(Motion& m) {
    const MapMotion& p = m.motion;
    switch (p.type) {
    case MotionType::Slide: {
        const float s = std::sin(static_cast<float>(m.angle + p.phase * kPi / 180.0));
        const core::Float3 k{float(p.axis.x * p.amplitude), float(p.axis.y * p.amplitude),
                             float(p.axis.z * p.amplitude)};
        setWorldMatrix(*m.object,
                       placedMatrix(m.basis, {p.centre.x + k.x * s, p.centre.y + k.y * s, p.centre.z + k.z * s}));
        break;
    }
    case MotionType::Rotate: {
        // Rodrigues' formula as k k^T + c (I - k k^T) + s [k]x: exact zeros and ones about a
        // principal axis.
        const float a = static_cast<float>(m.angle), c = std::cos(a), s = std::sin(a);
        const float k[3] = {p.axis.x, p.axis.y, p.axis.z};
        const float cross[3][3] = {{0, -k[2], k[1]}, {k[2], 0, -k[0]}, {-k[1], k[0], 0}};
        float turn[3][3], b[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                turn[i][j] = k[i] * k[j] + c * ((i == j ? 1.0f : 0.0f) - k[i] * k[j]) + s * cross[i][j];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                b[i][j] = turn[i][0] * m.basis[0][j] + turn[i][1] * m.basis[1][j] + turn[i][2] * m.basis[2][j];
        setWorldMatrix(*m.object, placedMatrix(b, m.position));
        break;
    }
    case MotionType::Path: {
        const core::Float3 o = pathOffset(m, m.seconds);
        setWorldMatrix(*m.object, placedMatrix(m.basis, {m.position.x + o.x, m.position.y + o.y, m.position.z + o.z}));
        break;
    }
    case MotionType::None: break;
    }
}

// Every object after the ground and the player, newest first (Bullet's object array then stays
// in order).
void removeObjects() {
    while (worldObjects.size() > 2) {
        delete worldObjects.back();
        worldObjects.pop_back();
    }
}

// The contact maps as a step would leave them: the removed bodies' manifolds are gone.
void refileContacts() {
    contactStore = ContactStore{};
    if (!dynamicsWorld) return;
    const uint64_t steps = internalStepCount;
    collectContacts(dynamicsWorld, 0);
    internalStepCount = steps;
}

// The player at the map's start, at rest, facing its heading (the built-in start: facing +z).
void placePlayer(const MapData& map) {
    if (!playerObject) return;
    btTransform start(btQuaternion(0, 0, 0, 1), map.playerPosition ? toBullet(*map.playerPosition) : kPlayerStart);
    if (map.playerHeading) {
        // The body's +z faces the heading: a turn of 90 - heading degrees about y.
        const double turn = (90.0 - double(*map.playerHeading)) * kPi / 180.0;
        start.setRotation(btQuaternion(btVector3(0, 1, 0), btScalar(turn)));
    }
    playerObject->startTransform = start;
    resetToStart(*playerObject);
    playerCharacter.groundVelocity = {};
    playerCharacter.groundSpin = {};
}

void placeCamera(const MapData& map, bool snap) {
    const std::optional<float> heading = map.cameraHeading ? map.cameraHeading : map.playerHeading;
    cameraYaw = heading ? float(double(*heading) * kPi / 180.0) : core::kPi / 2;
    cameraPitch = map.cameraPitch ? float((90.0 + double(*map.cameraPitch)) * kPi / 180.0) : core::kPi / 2;
    if (map.cameraDistance) cameraRig.distance = *map.cameraDistance;
    if (!snap || cameraRig.target != playerObject) return;
    // Straight to the new view instead of easing across the world to it.
    const bool control = camera.cameraControlEnabled;
    camera.cameraControlEnabled = false;
    updateCamera(0.0, LookInput{});
    camera.eye.position = camera.eye.target;
    camera.lookAt.position = camera.lookAt.target;
    updateCamera(0.0, LookInput{});
    camera.cameraControlEnabled = control;
}

bool addHinge(const MapObject& o, WorldObject& object) {
    btTransform t;
    object.motionState->getWorldTransform(t);
    const btMatrix3x3 inverse = t.getBasis().transpose();
    auto* hinge = makeBullet<btHingeConstraint>(*object.body, inverse * toBullet(o.hinge.pivot),
                                                inverse * toBullet(o.hinge.axis));
    if (o.hinge.limited) hinge->setLimit(btScalar(o.hinge.low * kPi / 180.0), btScalar(o.hinge.high * kPi / 180.0));
    loaded.hinges.push_back(hinge);
    dynamicsWorld->addConstraint(hinge);
    return true;
}

bool addObject(const MapObject& o) {
    const btMatrix3x3 basis(o.basis[0][0], o.basis[0][1], o.basis[0][2], o.basis[1][0], o.basis[1][1], o.basis[1][2],
                            o.basis[2][0], o.basis[2][1], o.basis[2][2]);
    // Static and kinematic objects get no inertia; dynamic ones theirs from the shape.
    const btVector3 noInertia(0, 0, 0);
    if (!appendWorldObject(o.kind, o.shapeType, o.mass, o.dimensions, btTransform(basis, toBullet(o.position)),
                           o.kind == Dynamic ? nullptr : &noInertia))
        return false;
    WorldObject& object = *worldObjects.back();
    object.coloured = o.coloured;
    object.colour = o.colour;
    if (o.friction) object.body->setFriction(*o.friction);
    if (o.restitution) object.body->setRestitution(*o.restitution);
    if (o.motion.type != MotionType::None) {
        Motion m;
        m.object = &object;
        m.index = worldObjects.size() - 1;
        m.motion = o.motion;
        std::copy(&o.basis[0][0], &o.basis[0][0] + 9, &m.basis[0][0]);
        m.position = o.position;
        // One turn per period (a quarter of 2 pi is exact, so a 4 s period matches the built-in clock).
        if (o.motion.type == MotionType::Slide) m.rate = (1.0 / o.motion.period) * kTwoPi;
        if (o.motion.type == MotionType::Rotate) m.rate = (o.motion.degreesPerSecond / 360.0) * kTwoPi;
        for (size_t i = 0; i + 1 < o.motion.points.size(); ++i)
            m.length += distance(o.motion.points[i], o.motion.points[i + 1]);
        loaded.motions.push_back(std::move(m));
    }
    if (o.conveyor) loaded.conveyors.push_back({object.body, toBullet(o.beltVelocity)});
    if (o.hinge.present) addHinge(o, object);
    return true;
}

}  // namespace

void releaseMapParts() {
    for (btTypedConstraint* hinge : loaded.hinges) {
        if (dynamicsWorld) dynamicsWorld->removeConstraint(hinge);
        destroyBullet(hinge);
    }
    if (dynamicsWorld && !loaded.conveyors.empty()) dynamicsWorld->setInternalTickCallback(nullptr, nullptr, true);
    loaded = LoadedMap{};
}

bool loadMap(const MapData& map, bool snapCamera, std::string& error) {
    releaseMapParts();
    removeObjects();
    loaded.active = true;
    const std::string& file = map.file;
    loaded.name = platform::fromUtf8(file.substr(file.rfind('/') + 1, file.size() - file.rfind('/') - 6));
    bool complete = true;
    try {
        loaded.motions.reserve(map.objects.size());
        for (const MapObject& o : map.objects) {
            if (!addObject(o)) {
                error = file + ": " + o.path + ": out of memory: the map is loaded in part";
                complete = false;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        error = file + ": out of memory: the map is loaded in part";
        complete = false;
    }
    if (!loaded.conveyors.empty()) dynamicsWorld->setInternalTickCallback(driveConveyors, nullptr, true);
    // The map's objects are the level now: remove and save treat them as the built-in level's.
    levelObjectCount = worldObjects.size();
    placePlayer(map);
    placeCamera(map, snapCamera);
    platformTime = 0.0;
    for (Motion& m : loaded.motions) place(m);
    core::debugToggles.selectedObjectIndex = 1;
    refileContacts();
    return complete;
}

const std::wstring& loadedMapName() { return loaded.name; }

bool mapLoaded() { return loaded.active; }

void updateMapMotions(double dt) {
    // The platform clock runs as with the built-in level; each motion keeps its own.
    platformTime += dt * kPi / 2;
    if (platformTime >= kTwoPi) platformTime = 0.0;
    for (Motion& m : loaded.motions) {
        // An object taken out of the world since the map was loaded no longer moves.
        if (m.index >= worldObjects.size() || worldObjects[m.index] != m.object) continue;
        advance(m, dt);
        place(m);
    }
}

bool startWithMap(const std::wstring& name) {
    MapData map;
    std::string error;
    if (!readMapFile(name, map, error)) {
        core::writeLog(core::LogWarning, true, platform::fromUtf8(error) + L": the built-in level starts instead\n");
        return false;
    }
    model::loadPlayerModel(model::playerModel);
    attachCamera(playerObject, 0.0f, 0.26f, 0.0f, true);
    if (!loadMap(map, false, error)) core::writeLog(core::LogWarning, true, platform::fromUtf8(error) + L"\n");
    return true;
}

void mapNames(std::vector<std::wstring>& out) { out = listMaps(); }

bool loadmapCommand(const console::CommandWords& words) {
    if (words.size() < 2) {
        const std::vector<std::wstring> names = listMaps();
        std::wstring list;
        for (const std::wstring& n : names) list += (list.empty() ? L"" : L", ") + n;
        if (names.empty()) core::consolePrint(core::LogWarning, L"No maps in Maps/\n");
        else core::consolePrint(core::LogPlain, L"Maps: " + list + L"\n");
        return false;
    }
    MapData map;
    std::string error;
    if (!readMapFile(words[1], map, error)) {
        core::writeLog(core::LogWarning, true, platform::fromUtf8(error) + L"\n");
        return false;
    }
    if (!loadMap(map, true, error)) {
        core::writeLog(core::LogWarning, true, platform::fromUtf8(error) + L"\n");
        return false;
    }
    core::writeLog(core::LogSuccess, true,
                   L"Loaded map '" + words[1] + L"': " + std::to_wstring(map.objects.size()) + L" objects\n");
    return false;
}

}  // namespace world
