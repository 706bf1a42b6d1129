// The console's "save" and "load": the simulated state in Saves/NAME.json beside the executable.
// Loading reads and checks the whole file before it changes anything.
//
// Bullet's contact points go with their warm-start impulses, in the dispatcher's order, and the
// broadphase's pairs in theirs. Not carried: the broadphase's tree, whose shape decides in which
// order pairs that begin after a load are found; a pile in motion then drifts from the saved run,
// by rounding first.
#include "console/console.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/settings.h"
#include "model/model.h"
#include "world/world_internal.h"

#include <nlohmann/json.hpp>

#include <cassert>
#include <cmath>
#include <optional>

namespace world {

namespace {

using nlohmann::json;

// Written by stateJson and demanded exactly by readState, so raising it makes every earlier save
// refused.
constexpr int kSaveVersion = 1;
// 16 * 1,048,576 = 16,777,216 bytes, the limit that loadCommand hands to the file reader.
constexpr size_t kMaxSaveBytes = 16u << 20;

void reply(uint8_t colour, const std::wstring& text) { core::consolePrint(colour, text + L"\n"); }

// The name is pasted in unchecked, so both commands pass it through plainNameGiven first.
std::wstring fileOf(const std::wstring& name) { return L"Saves/" + name + L".json"; }

// ---- Writing ------------------------------------------------------------------------------

json vector3(const btVector3& v) { return json::array({v.x(), v.y(), v.z()}); }
json vector3(core::Float3 v) { return json::array({v.x, v.y, v.z}); }

json point(const SmoothedPoint& p) {
    return {{"position", vector3(p.position)}, {"target", vector3(p.target)}, {"rate", p.rate}};
}

// Gives -1 for null or for an object not in the list. As the camera's target, -1 is read back by
// readCamera and becomes a null target in apply.
int32_t indexOf(const WorldObject* object) {
    for (size_t i = 0; i < worldObjects.size(); ++i)
        if (worldObjects[i] == object) return static_cast<int32_t>(i);
    return -1;
}

// The array keeps the order of worldObjects. Pairs, contacts and the camera target name objects by
// their position here, so leaving out or reordering an entry would redirect all of those.
json objectsJson() {
    json out = json::array();
    for (const WorldObject* o : worldObjects) {
        // The body's own transform: the motion state's is eased between fixed steps.
        const btTransform& t = o->body->getWorldTransform();
        const btMatrix3x3& m = t.getBasis();
        out.push_back({{"kind", o->kind},
                       {"shape", o->shapeType},
                       {"mass", o->mass},
                       {"dimensions", vector3(o->dimensions)},
                       {"spawnedAs", platform::toUtf8(o->spawnedAs)},
                       {"position", vector3(t.getOrigin())},
                       // The basis row by row: a quaternion would not give back the same bits.
                       {"basis", json::array({m[0].x(), m[0].y(), m[0].z(), m[1].x(), m[1].y(), m[1].z(), m[2].x(),
                                              m[2].y(), m[2].z()})},
                       {"linearVelocity", vector3(o->body->getLinearVelocity())},
                       {"angularVelocity", vector3(o->body->getAngularVelocity())},
                       {"activation", o->body->getActivationState()},
                       {"deactivationTime", o->body->getDeactivationTime()}});
    }
    return out;
}

// Every field of a contact point, in the order below: five vectors, twenty numbers, two vectors.
constexpr size_t kPointNumbers = 5 * 3 + 20 + 2 * 3;

// Flattens one contact point into kPointNumbers doubles, 15 + 20 + 6 = 41, and out must have room
// for them all. The order is the save format: pointFromNumbers reads by position alone, so a field
// added or moved here needs the same change there and in kPointNumbers, and a new kSaveVersion.
void pointNumbers(const btManifoldPoint& p, double* out) {
    size_t n = 0;
    // The comma operator runs the three writes from left to right, so n moves on by 3 with x, y
    // and z in that order. The unused fourth component of btVector3 is not kept.
    auto v3 = [&](const btVector3& v) { out[n++] = v.x(), out[n++] = v.y(), out[n++] = v.z(); };
    v3(p.m_localPointA);
    v3(p.m_localPointB);
    v3(p.m_positionWorldOnB);
    v3(p.m_positionWorldOnA);
    v3(p.m_normalWorldOnB);
    // The integer fields travel as doubles too, which hold every 32-bit integer exactly.
    for (double x : {double(p.m_distance1),
                     double(p.m_combinedFriction),
                     double(p.m_combinedRollingFriction),
                     double(p.m_combinedSpinningFriction),
                     double(p.m_combinedRestitution),
                     double(p.m_partId0),
                     double(p.m_partId1),
                     double(p.m_index0),
                     double(p.m_index1),
                     double(p.m_contactPointFlags),
                     double(p.m_appliedImpulse),
                     double(p.m_prevRHS),
                     double(p.m_appliedImpulseLateral1),
                     double(p.m_appliedImpulseLateral2),
                     double(p.m_contactMotion1),
                     double(p.m_contactMotion2),
                     double(p.m_contactCFM),
                     double(p.m_contactERP),
                     double(p.m_frictionCFM),
                     double(p.m_lifeTime)})
        out[n++] = x;
    v3(p.m_lateralFrictionDir1);
    v3(p.m_lateralFrictionDir2);
    assert(n == kPointNumbers);
}

// The inverse of pointNumbers: every call of v3, s or i takes the next numbers from the array, so
// the order of the statements is what matches value to field. The input must hold kPointNumbers
// values that readContacts has already checked.
void pointFromNumbers(const double* in, btManifoldPoint& p) {
    size_t n = 0;
    auto v3 = [&](btVector3& v) {
        v = btVector3(btScalar(in[n]), btScalar(in[n + 1]), btScalar(in[n + 2]));
        n += 3;
    };
    auto s = [&]() { return btScalar(in[n++]); };
    // The cast is defined only for values that fit an int; readContacts refuses magnitudes above
    // 1e9, which is below the int limit of 2,147,483,647.
    auto i = [&]() { return static_cast<int>(in[n++]); };
    v3(p.m_localPointA);
    v3(p.m_localPointB);
    v3(p.m_positionWorldOnB);
    v3(p.m_positionWorldOnA);
    v3(p.m_normalWorldOnB);
    p.m_distance1 = s();
    p.m_combinedFriction = s();
    p.m_combinedRollingFriction = s();
    p.m_combinedSpinningFriction = s();
    p.m_combinedRestitution = s();
    p.m_partId0 = i();
    p.m_partId1 = i();
    p.m_index0 = i();
    p.m_index1 = i();
    p.m_contactPointFlags = i();
    p.m_appliedImpulse = s();
    p.m_prevRHS = s();
    p.m_appliedImpulseLateral1 = s();
    p.m_appliedImpulseLateral2 = s();
    p.m_contactMotion1 = s();
    p.m_contactMotion2 = s();
    p.m_contactCFM = s();
    p.m_contactERP = s();
    p.m_frictionCFM = s();
    p.m_lifeTime = i();
    v3(p.m_lateralFrictionDir1);
    v3(p.m_lateralFrictionDir2);
    assert(n == kPointNumbers);
    // A pointer from the saved run would mean nothing in this one, so it is not in the numbers and
    // starts as null.
    p.m_userPersistentData = nullptr;
}

// The same search as indexOf, but by Bullet body. It gives -1 when no world object owns the body.
// Each call walks the list, so the cost of saving grows with objects times contacts and pairs.
int32_t bodyIndex(const btCollisionObject* body) {
    for (size_t i = 0; i < worldObjects.size(); ++i)
        if (worldObjects[i]->body == body) return static_cast<int32_t>(i);
    return -1;
}

// The dispatcher's manifolds in order: the two objects' indices and every point.
json contactsJson() {
    json out = json::array();
    btDispatcher* dispatcher = dynamicsWorld->getDispatcher();
    for (int m = 0; m < dispatcher->getNumManifolds(); ++m) {
        const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
        json points = json::array();
        // A manifold with no points is written as well, with an empty list, so its place in the
        // order is kept.
        for (int j = 0; j < manifold->getNumContacts(); ++j) {
            double numbers[kPointNumbers];
            pointNumbers(manifold->getContactPoint(j), numbers);
            points.push_back(json(std::vector<double>(numbers, numbers + kPointNumbers)));
        }
        out.push_back({{"bodies", json::array({bodyIndex(manifold->getBody0()), bodyIndex(manifold->getBody1())})},
                       {"points", points}});
    }
    return out;
}

// Written in the order of the cache's array, because apply adds the pairs back one by one in this
// order before the narrowphase runs over them. Bullet keeps the collision object in the proxy's
// m_clientObject, which leads back to an index.
json pairsJson() {
    json out = json::array();
    const btBroadphasePairArray& pairs =
        dynamicsWorld->getBroadphase()->getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i)
        out.push_back(
            json::array({bodyIndex(static_cast<const btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject)),
                         bodyIndex(static_cast<const btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject))}));
    return out;
}

// Gathers the whole state into one JSON object without changing anything. It needs a live
// dynamicsWorld, which saveCommand checks first. The key names are repeated as plain text in the
// read functions below, so a renamed key must change in both places.
json stateJson() {
    const PlayerCharacter& p = playerCharacter;
    const model::Animation& a = model::playerModel.animation;
    const CameraRig& rig = cameraRig;
    json variables = json::object();
    for (const console::Variable& v : console::variables()) {
        const double value = console::variableValue(v);
        // Variables at their default are left out. That loses nothing, because apply resets every
        // variable before it sets the saved ones; it does mean that a later change of a default
        // also changes what an older save restores.
        if (value != v.defaultValue) variables[platform::toUtf8(v.name)] = value;
    }
    // The cast is unchecked and relies on dynamicsWorld having been created as a SteppedWorld;
    // apply relies on the same.
    const auto* stepped = static_cast<const SteppedWorld*>(dynamicsWorld);
    return {{"version", kSaveVersion},
            {"clock",
             {{"platformTime", platformTime},
              {"unsteppedTime", stepped->unsteppedTime()},
              {"internalSteps", internalStepCount}}},
            {"objects", objectsJson()},
            {"pairs", pairsJson()},
            {"contacts", contactsJson()},
            {"player",
             {{"moveState", p.moveState},
              {"groundVelocity", vector3(p.groundVelocity)},
              {"groundSpin", vector3(p.groundSpin)},
              {"currentClip", a.currentClip},
              {"time", a.time},
              {"fadeClip", a.fadeClip},
              {"fadeTime", a.fadeTime},
              {"fadeElapsed", a.fadeElapsed},
              {"fadeDuration", a.fadeDuration},
              {"jumpClipPlaying", jumpClipPlaying()}}},
            {"camera",
             {{"target", indexOf(rig.target)},
              {"offset", vector3(rig.offset)},
              {"adjustDistance", rig.adjustDistance},
              {"zoomByWheel", rig.zoomByWheel},
              {"noCollision", rig.noCollision},
              {"zoom", rig.zoom},
              {"distance", rig.distance},
              {"yaw", cameraYaw},
              {"pitch", cameraPitch},
              {"eye", point(camera.eye)},
              {"lookAt", point(camera.lookAt)},
              {"heading", camera.heading}}},
            {"variables", variables}};
}

// With ground handling on, its own state in the player's record: a save without it stays as it
// always was.
void addGroundJson(json& state) {
    if (!core::settings.groundHandling) return;
    const PlayerGround& g = playerGround;
    state["player"]["ground"] = {
        {"state", g.state},
        {"sinceGround", g.sinceGround},
        {"sinceJumpPress", g.sinceJumpPress},
        {"jumpHeld", g.jumpHeld},
        {"jumped", g.jumped},
        {"lastGroundVelocity", {g.lastGroundVelocity.x(), g.lastGroundVelocity.y(), g.lastGroundVelocity.z()}},
        {"carried", g.carried}};
}

// ---- Reading ------------------------------------------------------------------------------

// Reads fields with their checks; the first failure is kept as the reason.
struct Reader {
    // Empty as long as nothing has failed; otherwise "where: what", such as "camera.yaw: missing".
    std::string error;

    // Returns false every time, so a check can record its reason and leave in one statement. Later
    // failures do not overwrite the first.
    bool fail(const std::string& where, const std::string& what) {
        if (error.empty()) error = where + ": " + what;
        return false;
    }
    // Returns a pointer into the parsed document, valid as long as that document lives, or null
    // once the failure is recorded. The comma in the returns runs fail first and then yields the
    // null.
    const json* member(const json& object, const std::string& where, const char* name) {
        if (!object.is_object()) return fail(where, "not an object"), nullptr;
        const auto it = object.find(name);
        if (it == object.end()) return fail(where + "." + name, "missing"), nullptr;
        return &*it;
    }
    // The default limits of 1e30 lie inside the range of a float, about 3.4e38, so a value that
    // passes stays finite when the template below narrows it.
    bool number(const json& object, const std::string& where, const char* name, double& out, double minimum = -1e30,
                double maximum = 1e30) {
        const json* v = member(object, where, name);
        if (!v) return false;
        if (!v->is_number()) return fail(where + "." + name, "not a number");
        out = v->get<double>();
        // The finite test comes first because NaN compares false with both limits and would slip
        // through them.
        if (!std::isfinite(out) || out < minimum || out > maximum) return fail(where + "." + name, "out of range");
        return true;
    }
    // For every type but double: it reads through the overload above, then narrows. A caller
    // reading an integer must give limits that fit the type, since the cast at the end does not
    // check. For example, 1e15 for internalSteps is below 2^53, so each whole number up to it is
    // exact.
    template <typename T>
    bool number(const json& object, const std::string& where, const char* name, T& out, double minimum = -1e30,
                double maximum = 1e30) {
        double value = 0;
        // The argument is a double, so the compiler prefers the plain overload and this does not
        // call itself.
        if (!number(object, where, name, value, minimum, maximum)) return false;
        if constexpr (std::is_integral_v<T>) {
            // For integer targets 2.0 passes and 2.5 is refused rather than cut down to 2.
            if (value != std::floor(value)) return fail(where + "." + name, "not a whole number");
        }
        out = static_cast<T>(value);
        return true;
    }
    bool flag(const json& object, const std::string& where, const char* name, bool& out) {
        const json* v = member(object, where, name);
        if (!v) return false;
        if (!v->is_boolean()) return fail(where + "." + name, "not true or false");
        out = v->get<bool>();
        return true;
    }
    // Needs an array of exactly count numbers and room for as many in out. After a failure out may
    // be partly filled, so callers use it only when this returns true. Each magnitude is held to
    // 1e9.
    bool numbers(const json& object, const std::string& where, const char* name, double* out, size_t count) {
        const json* v = member(object, where, name);
        if (!v) return false;
        if (!v->is_array() || v->size() != count)
            return fail(where + "." + name, "not " + std::to_string(count) + " numbers");
        for (size_t i = 0; i < count; ++i) {
            if (!(*v)[i].is_number()) return fail(where + "." + name, "not a number");
            out[i] = (*v)[i].get<double>();
            if (!std::isfinite(out[i]) || std::fabs(out[i]) > 1e9) return fail(where + "." + name, "out of range");
        }
        return true;
    }
    bool vector3(const json& object, const std::string& where, const char* name, btVector3& out) {
        double v[3];
        if (!numbers(object, where, name, v, 3)) return false;
        out = btVector3(btScalar(v[0]), btScalar(v[1]), btScalar(v[2]));
        return true;
    }
    bool float3(const json& object, const std::string& where, const char* name, core::Float3& out) {
        double v[3];
        if (!numbers(object, where, name, v, 3)) return false;
        out = {float(v[0]), float(v[1]), float(v[2])};
        return true;
    }
    // Reads what the free function point writes. The path is extended, so a bad value is reported
    // as "camera.eye.rate". A rate of 0 is refused, as the lowest accepted value is 0.000001.
    bool point(const json& object, const std::string& where, const char* name, SmoothedPoint& out) {
        const json* p = member(object, where, name);
        const std::string at = where + "." + name;
        return p && float3(*p, at, "position", out.position) && float3(*p, at, "target", out.target) &&
               number(*p, at, "rate", out.rate, 1e-6, 1.0);
    }
};

// One object as plain values, with no pointer into the world, so a refused save can simply be
// dropped.
struct SavedObject {
    int32_t kind = Dynamic, shape = Box;
    float mass = 0;
    core::Float3 dimensions;
    std::wstring spawnedAs;
    btTransform transform;
    btVector3 linearVelocity, angularVelocity;
    int32_t activation = ACTIVE_TAG;
    float deactivationTime = 0;
};

// The bodies are positions in SavedState::objects. Which comes first matters: restoreContacts
// accepts a live manifold only if both bodies match in the same order, because a contact point has
// separate A and B sides.
struct SavedManifold {
    int32_t body0 = 0, body1 = 0;
    std::vector<btManifoldPoint> points;
};

// The whole save after reading, before any of it is used. The read functions fill it and apply
// takes it over, and this split is what lets a bad save be refused with the world untouched.
struct SavedState {
    double platformTime = 0;
    float unsteppedTime = 0;
    uint64_t internalSteps = 0;
    std::vector<SavedObject> objects;
    std::vector<SavedManifold> contacts;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    PlayerCharacter player;
    // Stays empty if the save has no ground record; apply then leaves the running playerGround as
    // it is.
    std::optional<PlayerGround> ground;
    unsigned int currentClip = 0;
    double time = 0, fadeTime = 0, fadeElapsed = 0, fadeDuration = 0;
    int32_t fadeClip = -1;
    bool jumpClipPlaying = false;
    // An index and not a pointer, because the object it names may not exist until apply has made
    // it. -1 stands for no target.
    int32_t cameraTarget = -1;
    CameraRig rig;
    float yaw = 0, pitch = 0;
    Camera camera;
    std::vector<std::pair<const console::Variable*, double>> variables;
};

// Reads and checks one object. The chain of && stops at the first failure, so the uninitialised
// position and basis arrays are used only after both were read in full.
bool readObject(Reader& r, const json& o, const std::string& at, SavedObject& out) {
    double position[3], basis[9];
    const bool read = r.number(o, at, "kind", out.kind, 0, 100) && r.number(o, at, "shape", out.shape, 0, 4) &&
                      r.number(o, at, "mass", out.mass, 0, 1e6) && r.float3(o, at, "dimensions", out.dimensions) &&
                      r.numbers(o, at, "position", position, 3) && r.numbers(o, at, "basis", basis, 9) &&
                      r.vector3(o, at, "linearVelocity", out.linearVelocity) &&
                      r.vector3(o, at, "angularVelocity", out.angularVelocity) &&
                      r.number(o, at, "activation", out.activation, 1, 5) &&
                      r.number(o, at, "deactivationTime", out.deactivationTime, 0, 1e9);
    if (!read) return false;
    const json* spawned = r.member(o, at, "spawnedAs");
    if (!spawned || !spawned->is_string()) return r.fail(at + ".spawnedAs", "not a text");
    out.spawnedAs = platform::fromUtf8(spawned->get<std::string>());
    const btMatrix3x3 m{btScalar(basis[0]), btScalar(basis[1]), btScalar(basis[2]),
                        btScalar(basis[3]), btScalar(basis[4]), btScalar(basis[5]),
                        btScalar(basis[6]), btScalar(basis[7]), btScalar(basis[8])};
    // For a rotation, the matrix times its transpose is the identity. An axis stretched by 1.01
    // puts 1.0201 on the diagonal, which is 0.0201 off and beyond the 0.001 allowed for rounding.
    const btMatrix3x3 identity = m * m.transpose();
    // The determinant is needed as well: a mirrored basis also passes the product test, but its
    // determinant is -1.
    for (int row = 0; row < 3; ++row)
        if ((identity[row] - btMatrix3x3::getIdentity()[row]).length() > 1e-3 || m.determinant() < 0)
            return r.fail(at + ".basis", "not a rotation");
    out.transform = btTransform(m, btVector3(btScalar(position[0]), btScalar(position[1]), btScalar(position[2])));
    const core::Float3 d = out.dimensions;
    // A plane is exempt because its dimensions need not be positive; for other shapes a zero or
    // negative size is refused before a body is made from it.
    if (out.shape != Plane && (d.x <= 0 || d.y <= 0 || d.z <= 0)) return r.fail(at + ".dimensions", "not positive");
    return true;
}

// The level's own objects must be the ones running now; spawned ones must be of a known kind.
bool readObjects(Reader& r, const json& root, SavedState& out) {
    const json* objects = r.member(root, "save", "objects");
    if (!objects) return false;
    // The lower bound lets the loop compare every level object, and lets apply index the first
    // levelObjectCount entries. The upper bound refuses more objects than the world may hold.
    if (!objects->is_array() || objects->size() < levelObjectCount || objects->size() > maxWorldObjects())
        return r.fail("objects", "not a list of " + std::to_string(levelObjectCount) + " to " +
                                     std::to_string(maxWorldObjects()) + " objects");
    for (size_t i = 0; i < objects->size(); ++i) {
        SavedObject o;
        const std::string at = "objects[" + std::to_string(i) + "]";
        if (!readObject(r, (*objects)[i], at, o)) return false;
        if (i < levelObjectCount) {
            // Compared exactly, without a tolerance: a float widens to double without loss and the
            // JSON text gives the same double back, so an unchanged level object matches to the
            // bit. A level object must also have an empty spawnedAs.
            const WorldObject& now = *worldObjects[i];
            if (o.kind != now.kind || o.shape != now.shapeType || o.mass != now.mass ||
                o.dimensions.x != now.dimensions.x || o.dimensions.y != now.dimensions.y ||
                o.dimensions.z != now.dimensions.z || !o.spawnedAs.empty())
                return r.fail(at, "not the level's object of that index");
        } else if (o.spawnedAs.empty() || std::none_of(objectKinds.begin(), objectKinds.end(),
                                                       [&](const ObjectKindEntry& k) { return k.id == o.spawnedAs; })) {
            return r.fail(at + ".spawnedAs", "no kind that can be spawned");
        }
        out.objects.push_back(o);
    }
    return true;
}

// Checks an index pair against the number of saved objects, so that apply can index with both
// without looking again. An object paired with itself is refused. The test runs on 64-bit values,
// so a large number cannot wrap into range when it is narrowed. A value written as 1.0 is not an
// integer to the JSON library and is refused too.
bool twoObjects(Reader& r, const json& v, const std::string& at, size_t objects, int32_t& a, int32_t& b) {
    if (!v.is_array() || v.size() != 2 || !v[0].is_number_integer() || !v[1].is_number_integer())
        return r.fail(at, "not two object indices");
    const int64_t i = v[0].get<int64_t>(), j = v[1].get<int64_t>();
    if (i < 0 || j < 0 || i == j || size_t(i) >= objects || size_t(j) >= objects)
        return r.fail(at, "not two objects of the save");
    a = static_cast<int32_t>(i), b = static_cast<int32_t>(j);
    return true;
}

// Must run after readObjects, because out.objects.size() is the bound for the indices.
bool readPairs(Reader& r, const json& root, SavedState& out) {
    const json* pairs = r.member(root, "save", "pairs");
    if (!pairs) return false;
    if (!pairs->is_array()) return r.fail("pairs", "not a list");
    for (size_t i = 0; i < pairs->size(); ++i) {
        int32_t a = 0, b = 0;
        if (!twoObjects(r, (*pairs)[i], "pairs[" + std::to_string(i) + "]", out.objects.size(), a, b)) return false;
        out.pairs.emplace_back(a, b);
    }
    return true;
}

// Also depends on readObjects having run. Each manifold is built in a local and moved into the
// state only when its bodies and all its points have passed.
bool readContacts(Reader& r, const json& root, SavedState& out) {
    const json* contacts = r.member(root, "save", "contacts");
    if (!contacts) return false;
    if (!contacts->is_array()) return r.fail("contacts", "not a list");
    for (size_t i = 0; i < contacts->size(); ++i) {
        const std::string at = "contacts[" + std::to_string(i) + "]";
        const json& c = (*contacts)[i];
        SavedManifold m;
        const json* bodies = r.member(c, at, "bodies");
        if (!bodies || !twoObjects(r, *bodies, at + ".bodies", out.objects.size(), m.body0, m.body1)) return false;
        const json* points = r.member(c, at, "points");
        if (!points) return false;
        // A Bullet manifold has a fixed array of MANIFOLD_CACHE_SIZE points; restoreContacts
        // writes into it by index, so a longer list would run past its end.
        if (!points->is_array() || points->size() > MANIFOLD_CACHE_SIZE)
            return r.fail(at + ".points", "not a list of at most " + std::to_string(MANIFOLD_CACHE_SIZE));
        for (size_t j = 0; j < points->size(); ++j) {
            const json& p = (*points)[j];
            const std::string where = at + ".points[" + std::to_string(j) + "]";
            if (!p.is_array() || p.size() != kPointNumbers)
                return r.fail(where, "not " + std::to_string(kPointNumbers) + " numbers");
            double numbers[kPointNumbers];
            for (size_t k = 0; k < kPointNumbers; ++k) {
                if (!p[k].is_number()) return r.fail(where, "not a number");
                numbers[k] = p[k].get<double>();
                // The bound keeps the integer fields castable to int in pointFromNumbers.
                if (!std::isfinite(numbers[k]) || std::fabs(numbers[k]) > 1e9) return r.fail(where, "out of range");
            }
            pointFromNumbers(numbers, m.points.emplace_back());
        }
        out.contacts.push_back(std::move(m));
    }
    return true;
}

// The player's "ground", written with ground handling on only.
bool readGround(Reader& r, const json& player, SavedState& out) {
    // Absence is no error, since addGroundJson leaves the key out when the setting is off. The
    // test also protects the lookup two lines on: operator[] on a const json needs the key to
    // exist.
    if (!player.contains("ground")) return true;
    const std::string at = "player.ground";
    const json& g = player["ground"];
    PlayerGround& ground = out.ground.emplace();
    return r.number(g, at, "state", ground.state, OnGround, InAir) &&
           r.number(g, at, "sinceGround", ground.sinceGround, 0, 1e12) &&
           r.number(g, at, "sinceJumpPress", ground.sinceJumpPress, 0, 1e12) &&
           r.flag(g, at, "jumpHeld", ground.jumpHeld) && r.flag(g, at, "jumped", ground.jumped) &&
           r.vector3(g, at, "lastGroundVelocity", ground.lastGroundVelocity) &&
           r.number(g, at, "carried", ground.carried, 0, 1e3);
}

bool readPlayer(Reader& r, const json& root, SavedState& out) {
    const json* p = r.member(root, "save", "player");
    const std::string at = "player";
    const size_t clips = model::playerModel.animation.clips.size();
    // The count is tested first because 0 - 1 in size_t would wrap to a huge limit. With 12 clips
    // the indices run from 0 to 11; with none, just 0 is accepted.
    const double lastClip = clips ? double(clips - 1) : 0;
    // The test of p comes first in the chain, so *p is not reached when the record is missing.
    return p && r.number(*p, at, "moveState", out.player.moveState, 0, 3) &&
           r.float3(*p, at, "groundVelocity", out.player.groundVelocity) &&
           r.float3(*p, at, "groundSpin", out.player.groundSpin) &&
           r.number(*p, at, "currentClip", out.currentClip, 0, lastClip) &&
           r.number(*p, at, "time", out.time, -1, 1e6) && r.number(*p, at, "fadeClip", out.fadeClip, -1, lastClip) &&
           r.number(*p, at, "fadeTime", out.fadeTime, -1, 1e6) &&
           r.number(*p, at, "fadeElapsed", out.fadeElapsed, 0, 1e6) &&
           r.number(*p, at, "fadeDuration", out.fadeDuration, 0, 1e6) &&
           r.flag(*p, at, "jumpClipPlaying", out.jumpClipPlaying) && readGround(r, *p, out);
}

// The target's upper limit comes from the objects already read: with 6 saved objects it may be -1
// to 5. The size is turned into a double before 1 is taken off, so the subtraction cannot wrap.
// The rig's minimum and maximum limits are not in the save; apply keeps the running ones.
bool readCamera(Reader& r, const json& root, SavedState& out) {
    const json* c = r.member(root, "save", "camera");
    const std::string at = "camera";
    CameraRig& rig = out.rig;
    return c && r.number(*c, at, "target", out.cameraTarget, -1, double(out.objects.size()) - 1) &&
           r.float3(*c, at, "offset", rig.offset) && r.flag(*c, at, "adjustDistance", rig.adjustDistance) &&
           r.flag(*c, at, "zoomByWheel", rig.zoomByWheel) && r.flag(*c, at, "noCollision", rig.noCollision) &&
           r.number(*c, at, "zoom", rig.zoom, 0, 100) && r.number(*c, at, "distance", rig.distance, 0, 1e4) &&
           r.number(*c, at, "yaw", out.yaw) && r.number(*c, at, "pitch", out.pitch, 0, 4) &&
           r.point(*c, at, "eye", out.camera.eye) && r.point(*c, at, "lookAt", out.camera.lookAt) &&
           r.number(*c, at, "heading", out.camera.heading, -4, 4);
}

// Checks every entry against the variable's own limits before anything is set, so one bad entry
// refuses the whole save. A variable that is not listed is no error and goes back to its default
// in apply.
bool readVariables(Reader& r, const json& root, SavedState& out) {
    const json* vars = r.member(root, "save", "variables");
    if (!vars) return false;
    if (!vars->is_object()) return r.fail("variables", "not an object");
    for (auto it = vars->begin(); it != vars->end(); ++it) {
        const std::string at = "variables." + it.key();
        const console::Variable* v = console::findVariable(platform::fromUtf8(it.key()));
        if (!v) return r.fail(at, "no such variable");
        if (!it->is_number()) return r.fail(at, "not a number");
        const double value = it->get<double>();
        if (!std::isfinite(value) || value < v->minimum || value > v->maximum) return r.fail(at, "out of range");
        // Only the two floating types may hold a fraction; for every other type 1.5 is refused
        // here.
        if (v->type != console::VariableType::Float && v->type != console::VariableType::Double &&
            value != std::floor(value))
            return r.fail(at, "not a whole number");
        out.variables.emplace_back(v, value);
    }
    return true;
}

// Turns the text into a SavedState without touching the world. On false, error holds the reason
// and out may be half filled, so the caller must drop it.
bool readState(const std::string& bytes, SavedState& out, std::string& error) {
    // The last argument turns exceptions off: broken text comes back as a discarded value, tested
    // below.
    const json root = json::parse(bytes, nullptr, false);
    Reader r;
    if (root.is_discarded()) {
        error = "not JSON (truncated or broken)";
        return false;
    }
    int32_t version = 0;
    const json* clock = r.member(root, "save", "clock");
    // The order matters: objects come before pairs, contacts and camera, which check their indices
    // against the object count. The version passes only if it equals kSaveVersion, as that is both
    // the lowest and the highest value allowed.
    const bool read = r.number(root, "save", "version", version, kSaveVersion, kSaveVersion) && clock &&
                      r.number(*clock, "clock", "platformTime", out.platformTime, 0, 7) &&
                      r.number(*clock, "clock", "unsteppedTime", out.unsteppedTime, 0, 1) &&
                      r.number(*clock, "clock", "internalSteps", out.internalSteps, 0, 1e15) &&
                      readObjects(r, root, out) && readPairs(r, root, out) && readContacts(r, root, out) &&
                      readPlayer(r, root, out) && readCamera(r, root, out) && readVariables(r, root, out);
    // Empty when all checks passed, otherwise the first failure.
    error = r.error;
    return read;
}

// ---- Putting it back ------------------------------------------------------------------------

void place(WorldObject& o, const SavedObject& s) {
    btRigidBody& body = *o.body;
    // Force and torque already gathered on the body belong to the state being left and would push
    // it in the next step.
    body.clearForces();
    body.setWorldTransform(s.transform);
    // Bullet eases the drawn transform from the interpolation values, so these and the motion
    // state are set along with the body; otherwise it could be shown on its way from its old
    // place.
    body.setInterpolationWorldTransform(s.transform);
    o.motionState->setWorldTransform(s.transform);
    body.setLinearVelocity(s.linearVelocity);
    body.setAngularVelocity(s.angularVelocity);
    body.setInterpolationLinearVelocity(s.linearVelocity);
    body.setInterpolationAngularVelocity(s.angularVelocity);
    // The forced form is needed because setActivationState does nothing on a body whose
    // deactivation or simulation is disabled.
    body.forceActivationState(s.activation);
    body.setDeactivationTime(s.deactivationTime);
    // The broadphase box must follow the body, or pairs would be searched for at the old position.
    if (dynamicsWorld) dynamicsWorld->updateSingleAabb(&body);
    bodiesChanged();
}

// The manifolds the narrowphase has just made for the saved pairs take the saved points, in the
// saved order at the front of the dispatcher's list; others start empty, as new ones would.
void restoreContacts(const std::vector<SavedManifold>& saved) {
    // The entries before next are done and those from next on are still free. With live manifolds
    // X, A, B and saved A, B, the first swap gives A, X, B and the second A, B, X; X is then
    // emptied. A saved manifold with no live partner is skipped and leaves next where it was.
    btDispatcher* dispatcher = dynamicsWorld->getDispatcher();
    const int count = dispatcher->getNumManifolds();
    btPersistentManifold** manifolds = dispatcher->getInternalManifoldPointer();
    int next = 0;
    for (const SavedManifold& m : saved) {
        const btCollisionObject* body0 = worldObjects[static_cast<size_t>(m.body0)]->body;
        const btCollisionObject* body1 = worldObjects[static_cast<size_t>(m.body1)]->body;
        // Starting at next keeps a manifold that was already filled from being taken a second
        // time.
        for (int j = next; j < count; ++j) {
            btPersistentManifold* live = manifolds[j];
            if (live->getBody0() != body0 || live->getBody1() != body1) continue;
            std::swap(manifolds[next], manifolds[j]);
            manifolds[next]->m_index1a = next;  // where releaseManifold looks for it
            manifolds[j]->m_index1a = j;
            // The count is set before the points, because getContactPoint asserts that its index
            // is below it.
            live->setNumContacts(static_cast<int>(m.points.size()));
            for (size_t k = 0; k < m.points.size(); ++k) live->getContactPoint(static_cast<int>(k)) = m.points[k];
            ++next;
            break;
        }
    }
    for (int j = next; j < count; ++j) manifolds[j]->setNumContacts(0);
}

// False only when memory ran out while the spawned objects were made again.
bool apply(const SavedState& s) {
    // Every flag is set, yet the code below counts on the level's objects staying: it appends from
    // levelObjectCount on and then places by index over the whole list.
    removeWorldObjects(std::vector<bool>(worldObjects.size(), true));
    for (size_t i = levelObjectCount; i < s.objects.size(); ++i) {
        const SavedObject& o = s.objects[i];
        // Mass 0 makes a static body in Bullet, which gets an explicit zero inertia; a dynamic one
        // passes null, as the built-in spawn does.
        const bool dynamic = o.mass > 0;
        const btVector3 noInertia(0, 0, 0);
        // Appending in saved order gives each object its saved index again. A failure here returns
        // with the old spawned objects already gone and some of the new ones made, which
        // loadCommand reports as a load in part.
        if (!appendWorldObject(o.kind, o.shape, o.mass, o.dimensions, o.transform.getOrigin(),
                               dynamic ? nullptr : &noInertia))
            return false;
        worldObjects.back()->spawnedAs = o.spawnedAs;
    }
    // Variables first: a change callback may wake bodies (gravity), the saved activation wins.
    for (const console::Variable& v : console::variables()) console::resetVariable(v);
    // Values go through setVariable as text, so the change callbacks run as they would for a value
    // typed in. The pointers and limits were checked by readVariables.
    for (const auto& [variable, value] : s.variables)
        console::setVariable(*variable, console::formatVariableValue(*variable, value));
    for (size_t i = 0; i < s.objects.size(); ++i) place(*worldObjects[i], s.objects[i]);

    // Copied field by field, so whatever else playerCharacter holds keeps its running value.
    playerCharacter.moveState = s.player.moveState;
    playerCharacter.groundVelocity = s.player.groundVelocity;
    playerCharacter.groundSpin = s.player.groundSpin;
    if (s.ground) playerGround = *s.ground;
    model::Animation& a = model::playerModel.animation;
    a.currentClip = s.currentClip;
    a.time = s.time;
    a.fadeClip = s.fadeClip;
    a.fadeTime = s.fadeTime;
    a.fadeElapsed = s.fadeElapsed;
    a.fadeDuration = s.fadeDuration;
    setJumpClipPlaying(s.jumpClipPlaying);

    // Built in a local and assigned once complete. The target index can be resolved now because
    // all objects exist again, and the limits are taken from the running rig as the save does not
    // carry them.
    CameraRig rig = s.rig;
    rig.target = s.cameraTarget >= 0 ? worldObjects[static_cast<size_t>(s.cameraTarget)] : nullptr;
    rig.zoomMin = cameraRig.zoomMin, rig.zoomMax = cameraRig.zoomMax;
    rig.distanceMin = cameraRig.distanceMin, rig.distanceMax = cameraRig.distanceMax;
    rig.pitchMin = cameraRig.pitchMin, rig.pitchMax = cameraRig.pitchMax;
    cameraRig = rig;
    cameraYaw = s.yaw;
    cameraPitch = s.pitch;
    // Whether the camera can be controlled is not part of the save, so the flag is carried across
    // the assignment that would overwrite it.
    const bool control = camera.cameraControlEnabled;
    camera = s.camera;
    camera.cameraControlEnabled = control;

    platformTime = s.platformTime;
    // Set before the motion states are synchronised, since that easing depends on the time not yet
    // stepped.
    static_cast<SteppedWorld*>(dynamicsWorld)->setUnsteppedTime(s.unsteppedTime);
    // The dynamic bodies' motion states eased by the time not stepped yet, as after a step.
    dynamicsWorld->synchronizeMotionStates();
    internalStepCount = s.internalSteps;
    // The pairs and contacts of the state just left go; the saved pairs come back in their order,
    // the narrowphase makes their manifolds, and those take the saved points.
    dynamicsWorld->updateAabbs();
    btOverlappingPairCache* pairs = dynamicsWorld->getBroadphase()->getOverlappingPairCache();
    btDispatcher* dispatcher = dynamicsWorld->getDispatcher();
    // Taken from the end until none is left, so the array may shrink without an index to correct.
    // Passing the dispatcher lets Bullet free each pair's collision algorithm, and with it the
    // manifold it owns.
    while (pairs->getNumOverlappingPairs() > 0) {
        btBroadphasePair& last = pairs->getOverlappingPairArray()[pairs->getNumOverlappingPairs() - 1];
        pairs->removeOverlappingPair(last.m_pProxy0, last.m_pProxy1, dispatcher);
    }
    for (const auto& [first, second] : s.pairs)
        pairs->addOverlappingPair(worldObjects[static_cast<size_t>(first)]->body->getBroadphaseHandle(),
                                  worldObjects[static_cast<size_t>(second)]->body->getBroadphaseHandle());
    // Runs the narrowphase without a step, so no body moves. It makes the manifolds that
    // restoreContacts searches, and fills them with fresh points that lack the saved impulses;
    // that is why the saved points go in afterwards.
    dispatcher->dispatchAllCollisionPairs(pairs, dynamicsWorld->getDispatchInfo(), dispatcher);
    restoreContacts(s.contacts);
    // Comes after restoreContacts, when the manifolds have their final order and points.
    refileContacts(dynamicsWorld);
    return true;
}

// Shared by both commands; command is used just for the message. On false the user has already
// been told why, so the callers leave without a reply of their own.
bool plainNameGiven(const console::CommandWords& words, const wchar_t* command) {
    if (words.size() < 2) {
        reply(core::LogWarning, L"Missing save name after command '" + std::wstring(command) + L"'");
        return false;
    }
    // Plain names have no dots or slashes, which keeps the path built by fileOf inside the Saves
    // folder.
    if (!console::isPlainName(words[1])) {
        reply(core::LogWarning, L"'" + words[1] + L"' is not a plain name (letters, digits, '-' and '_' only)");
        return false;
    }
    return true;
}

}  // namespace

// Returns false on success as well as on failure, like loadCommand; the outcome shows in the
// reply. Without a physics world it leaves without a message.
bool saveCommand(const console::CommandWords& words) {
    if (!plainNameGiven(words, L"save") || !dynamicsWorld) return false;
    const std::wstring file = fileOf(words[1]);
    json state = stateJson();
    addGroundJson(state);
    // With the replace handler, text that is not valid UTF-8 gets a substitute character where
    // dump would otherwise throw. The indent of 1 puts each value on its own line.
    const std::string text = state.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
    std::string reason;
    if (platform::replaceWholeFile(platform::toUtf8(core::makeBasePath(file)), text, reason) < 0) {
        reply(core::LogWarning, L"Cannot save " + file + L": " + platform::fromUtf8(reason));
        return false;
    }
    reply(core::LogSuccess, L"Saved " + file);
    return false;
}

// Reads, checks and applies in three separate steps. Up to the call of apply the world is
// untouched, so both earlier failures can be answered by simply returning.
bool loadCommand(const console::CommandWords& words) {
    if (!plainNameGiven(words, L"load") || !dynamicsWorld) return false;
    const std::wstring file = fileOf(words[1]);
    std::string bytes, reason;
    // A negative result means failure, with the cause in reason; kMaxSaveBytes limits how much is
    // read into memory.
    if (platform::readWholeFile(platform::toUtf8(core::makeBasePath(file)), bytes, reason, kMaxSaveBytes) < 0) {
        reply(core::LogWarning, L"Cannot load " + file + L": " + platform::fromUtf8(reason));
        return false;
    }
    SavedState state;
    if (!readState(bytes, state, reason)) {
        reply(core::LogWarning, L"Cannot load " + file + L": " + platform::fromUtf8(reason) + L"; nothing changed");
        return false;
    }
    if (!apply(state)) {
        reply(core::LogWarning, L"Loaded " + file + L" only in part: memory ran out while objects were made");
        return false;
    }
    reply(core::LogSuccess, L"Loaded " + file);
    return false;
}

// Uses the same folder and ending as fileOf, so a change to one needs the same change to the
// other.
void saveNames(std::vector<std::wstring>& out) { console::plainNamesIn(L"Saves", L".json", out); }

}  // namespace world
