// The world's parts of the replay tool's state dump.
#include "core/json_writer.h"
#include "core/math.h"
#include "core/settings.h"
#include "model/model.h"
#include "platform/platform.h"
#include "world/world_internal.h"

namespace world {

namespace {

// Writes a key and then its value, so the caller must have an object open; inside an array the key
// would be out of place. Both overloads below end up here.
void vector3(core::JsonWriter& w, std::string_view name, float x, float y, float z) {
    w.key(name);
    w.beginArray();
    w.value(x);
    w.value(y);
    w.value(z);
    w.endArray();
}

void vector3(core::JsonWriter& w, std::string_view name, const btVector3& v) { vector3(w, name, v.x(), v.y(), v.z()); }
void vector3(core::JsonWriter& w, std::string_view name, core::Float3 v) { vector3(w, name, v.x, v.y, v.z); }

// Linear search by pointer identity. The result is -1 when no entry matches, so a null pointer and
// an object that is not in the list look the same to the reader.
int32_t indexOf(const WorldObject* object) {
    for (size_t i = 0; i < worldObjects.size(); ++i)
        if (worldObjects[i] == object) return static_cast<int32_t>(i);
    return -1;
}

// Position and rotation as drawn (the motion state), velocities from the body.
void motion(core::JsonWriter& w, const WorldObject& object) {
    btTransform t;
    object.motionState->getWorldTransform(t);
    vector3(w, "position", t.getOrigin());
    const btQuaternion q = t.getRotation();
    w.key("rotation");
    w.beginArray();
    // The order is x, y, z, w, with the scalar part last, so an unrotated object gives 0, 0, 0, 1.
    w.value(static_cast<float>(q.x()));
    w.value(static_cast<float>(q.y()));
    w.value(static_cast<float>(q.z()));
    w.value(static_cast<float>(q.w()));
    w.endArray();
    vector3(w, "linearVelocity", object.body->getLinearVelocity());
    vector3(w, "angularVelocity", object.body->getAngularVelocity());
    w.member("active", object.body->isActive());
    // The raw Bullet state tells apart cases that "active" merges, such as a body that wants to
    // deactivate and one that may never sleep.
    w.member("activation", object.body->getActivationState());
}

}  // namespace

// Entries keep the order of worldObjects, so the indices that cameraJson and playerJson report
// point straight into this array.
std::string objectsJson() {
    core::JsonWriter w;
    w.beginArray();
    for (size_t i = 0; i < worldObjects.size(); ++i) {
        const WorldObject* object = worldObjects[i];
        w.beginObject();
        w.member("index", static_cast<uint64_t>(i));
        w.member("kind", object->kind);
        w.member("shape", object->shapeType);
        w.member("mass", object->mass);
        vector3(w, "dimensions", object->dimensions);
        motion(w, *object);
        w.endObject();
    }
    w.endArray();
    return w.text;
}

std::string cameraJson() {
    const CameraRig& rig = cameraRig;
    core::JsonWriter w;
    w.beginObject();
    w.member("attached", rig.target != nullptr);
    // If "attached" is true while this is -1, the rig holds a target that is not in worldObjects.
    w.member("target", indexOf(rig.target));
    vector3(w, "offset", rig.offset);
    w.member("adjustDistance", rig.adjustDistance);
    w.member("zoomByWheel", rig.zoomByWheel);
    w.member("noCollision", rig.noCollision);
    w.member("distance", rig.distance);
    w.member("zoom", rig.zoom);
    w.member("yaw", cameraYaw);
    w.member("pitch", cameraPitch);
    w.member("controlEnabled", camera.cameraControlEnabled);
    // Eye and look-at point are read as they stand, not derived here from the yaw, pitch and
    // distance above.
    vector3(w, "eye", camera.eye.position);
    vector3(w, "lookAt", camera.lookAt.position);
    w.member("heading", camera.heading);
    w.endObject();
    return w.text;
}

// The skinned character: the clips playing with their weights and positions, the feet in the world.
void skinnedJson(core::JsonWriter& w, const model::Animation& animation) {
    w.member("skinned", !model::playerModel.skin.vertices.empty());
    // The duration test also guards the division below: a zero-length fade counts as no fade, and
    // the current clip gets full weight.
    const bool fading = animation.fadeClip >= 0 && animation.fadeDuration > 0;
    // The weight belongs to the incoming clip. With 0.05 elapsed of 0.2 it is 0.25, and the clip
    // fading out is written with 0.75.
    const double weight = fading ? animation.fadeElapsed / animation.fadeDuration : 1.0;
    const bool chosen = model::playerModel.chosen;
    auto clip = [&](unsigned int index, double clipWeight, double position) {
        // An index past the end of the clip list still produces an entry, with empty names, so
        // weight and position are not lost.
        const model::AnimClip* c = index < animation.clips.size() ? &animation.clips[index] : nullptr;
        w.beginObject();
        w.member("name", c ? std::string_view(c->name) : "");
        if (chosen) {
            w.member("file", c ? std::string_view(c->fileName) : "");
            w.member("role", c ? std::string_view(c->role) : "");
        }
        w.member("weight", clipWeight);
        w.member("position", position);
        w.endObject();
    };
    w.key("clips");
    w.beginArray();
    clip(animation.currentClip, weight, animation.time);
    // The cast cannot wrap, because fading already requires fadeClip to be non-negative.
    if (fading) clip(static_cast<unsigned int>(animation.fadeClip), 1.0 - weight, animation.fadeTime);
    w.endArray();
    w.key("feet");
    // The array is opened and closed outside the player check, so without a player "feet" is
    // present but empty.
    w.beginArray();
    if (playerObject) {
        // Where drawModel puts the bones: file units, a hundredth of the model's scale.
        const float s = 0.01f * model::playerModel.scale.x;
        // File units become character units first, then the player's world matrix applies, then
        // the drop by dimensions.y, which is half the height. A player centred at y 1.0 with
        // dimensions.y 0.3 has the model's origin at 0.7.
        const core::Matrix place = core::multiply(
            chosen ? model::playerModel.fileToCharacter : core::scaling(s, s, s),
            core::multiply(getWorldMatrix(*playerObject), core::translation(0, -playerObject->dimensions.y, 0)));
        for (const int foot : model::footBones(animation)) {
            const model::Bone* bone = animation.bones[foot];
            w.beginObject();
            w.member("name", platform::toUtf8(bone->name));
            vector3(w, "position", core::transformPoint(model::bonePosition(animation, bone->index), place));
            w.endObject();
        }
    }
    w.endArray();
}

// Without a player the index is -1 and the motion, contact and velocity members are left out; the
// rest is still written.
std::string playerJson() {
    core::JsonWriter w;
    w.beginObject();
    w.member("index", indexOf(playerObject));
    if (playerObject) {
        motion(w, *playerObject);
        const auto* manifolds = contactManifoldsByObject.find(playerObject->body);
        const auto* points = contactPointsByObject.find(playerObject->body);
        // A body with no entry in the contact maps yields a null pointer, which is reported as
        // zero contacts.
        w.member("contactManifolds", static_cast<uint64_t>(manifolds ? manifolds->size() : 0));
        w.member("contactPoints", static_cast<uint64_t>(points ? points->size() : 0));
        const btVector3& v = playerObject->body->getLinearVelocity();
        w.key("velocity");
        w.beginArray();
        for (int i = 0; i < 3; ++i) w.value(static_cast<double>(v[i]));
        w.endArray();
    }
    const PlayerCharacter& p = playerCharacter;
    w.member("moveState", static_cast<uint64_t>(p.moveState));
    vector3(w, "groundVelocity", p.groundVelocity);
    vector3(w, "groundSpin", p.groundSpin);
    w.member("playerControlEnabled", p.playerControlEnabled);
    const PlayerGround& g = playerGround;
    w.member("groundState", groundStateName(g.state));
    vector3(w, "supportNormal", g.normal);
    // The ground is known by its physics body, not its WorldObject, so indexOf cannot be used and
    // the bodies are compared instead. With no ground object the loop does not run.
    int32_t support = -1;
    for (size_t i = 0; i < worldObjects.size() && g.object; ++i)
        if (worldObjects[i]->body == g.object) support = static_cast<int32_t>(i);
    // A missing support is written as null, unlike "index" and the camera's "target", which use
    // -1.
    w.key("supportObject");
    if (support >= 0) w.value(static_cast<int64_t>(support));
    else w.raw("null");
    const model::Animation& animation = model::playerModel.animation;
    w.member("currentClip", static_cast<uint64_t>(animation.currentClip));
    w.member("animTime", animation.time);
    w.member("skinnedCharacter", core::settings.skinnedCharacter);
    // Adds its members to the player's object, so it has to run before endObject.
    if (core::settings.skinnedCharacter) skinnedJson(w, animation);
    w.endObject();
    return w.text;
}

}  // namespace world
