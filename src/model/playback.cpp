// Skeletal animation playback: the play position and one evaluation per bone per frame.
#include "core/math.h"
#include "model/model.h"
#include "platform/platform.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string_view>

namespace model {

// Advances the play position, evaluates each bone's local matrix from the FBX scene, and chains
// the locals through the parents into currentTransform. Both update and updateBlended follow that
// path through evaluatePose; updateBlended also mixes in a pose that crossFade froze. The play
// position, the pose arrays and the fade state are shared, and a negative time means that no clip
// has been shown yet. Parents must precede their children in bones, because each loop reads the
// parent's result from the same pass. The free functions pick clips by name and measure feet.
AnimationTuning animationTuning;

// Plays the current clip as a loop with the global rate and no fading. It doesn't write lastLocal,
// the pose that crossFade fades from; only updateBlended does.
void Animation::update(double dt) {
    if (currentClip >= clips.size() || !scene) return;
    time += animationTuning.rate * dt;
    const double d = clips[currentClip].duration;
    if (d > 0) {
        // Bounded: a huge frame time must not spin here.
        if (time >= d) time = std::fmod(time, d);
    }
    if (time < 0) time = 0;
    evaluatePose(currentClip, time);
    for (Bone* bone : bones) {
        const Matrix& m = poseLocal[bone->index];
        bone->currentTransform = bone->parent ? core::multiply(m, bone->parent->currentTransform) : m;
    }
}

// Fills poseLocal for a clip at a given time without moving the play position. poseGlobal keeps
// each bone's scene-space matrix, so a child can be evaluated from its parent's instead of walking
// up the whole node chain again.
void Animation::evaluatePose(unsigned int clip, double seconds) {
    const size_t n = bones.size();
    if (poseLocal.size() != n) {
        poseLocal.resize(n);
        poseGlobal.resize(n);
        poseKnown.resize(n);
    }
    const fbx::Scene* source = scene.get();
    const std::vector<int>* nodes = nullptr;
    int stack = static_cast<int>(clip);
    // A clip from a separate file has its own scene, whose nodes are numbered differently, so
    // nodeOfBone replaces bone->node. Otherwise the clip number itself is the stack in the model's
    // own scene.
    if (clip < clips.size() && clips[clip].file >= 0 && clips[clip].file < static_cast<int>(clipFiles.size())) {
        const ClipFile& file = clipFiles[clips[clip].file];
        source = file.scene.get();
        nodes = &file.nodeOfBone;
        stack = clips[clip].stack;
    }
    const int64_t t = fbx::ticksFromSeconds(seconds);
    const int* nodeOf = nodes ? nodes->data() : nullptr;
    fbx::Matrix local;  // written whole by evaluateBelow
    for (const Bone* bone : bones) {
        const int i = bone->index;
        const int node = nodeOf ? nodeOf[i] : bone->node;
        // A bone whose node is gone from the scene keeps its rest pose.
        if (!source || node < 0) {
            // Tells the children that poseGlobal holds nothing usable for this bone in this pass;
            // they then take the full evaluation below.
            poseKnown[i] = 0;
            poseLocal[i] = bone->bindTransform;
            continue;
        }
        poseKnown[i] = 1;
        const Bone* parent = bone->parent;
        // The parent's matrix can be reused only if the bone's node hangs directly below the
        // parent bone's node. With another node in between, that node's transform would be lost.
        if (parent && poseKnown[parent->index] &&
            source->nodes[node].parent == (nodeOf ? nodeOf[parent->index] : parent->node)) {
            fbx::evaluateBelow(*source, node, stack, t, poseGlobal[parent->index], poseGlobal[i], local);
            toMatrix(local, poseLocal[i]);
            continue;
        }
        poseGlobal[i] = fbx::evaluateGlobal(*source, node, stack, t);
        poseLocal[i] = parent ? toMatrix(fbx::evaluateLocal(*source, node, stack, t)) : toMatrix(poseGlobal[i]);
        // Pins a root bone to its rest position on the ground axes and keeps the vertical motion:
        // with upAxis 1, m[12] and m[14] are replaced and m[13] stays. Only poseLocal changes;
        // poseGlobal must keep the scene's motion, since the children's locals are worked out
        // against it.
        if (!parent && inPlace)
            for (int axis = 0; axis < 3; ++axis)
                if (axis != upAxis) poseLocal[i].m[12 + axis] = bone->bindTransform.m[12 + axis];
    }
}

Matrix Animation::evaluateBone(int i) const { return evaluateBoneAt(i, currentClip, time); }

// Gives one bone's local matrix under the same rules as evaluatePose, but leaves the pose arrays
// alone, so any clip and time can be sampled during playback. It takes i as a position in bones
// while evaluatePose goes by bone->index, so the two must agree.
Matrix Animation::evaluateBoneAt(int i, unsigned int clip, double seconds) const {
    if (!scene || i < 0 || i >= static_cast<int>(bones.size())) return Matrix{};
    const Bone& bone = *bones[i];
    const fbx::Scene* source = scene.get();
    int node = bone.node, stack = static_cast<int>(clip);
    if (clip < clips.size() && clips[clip].file >= 0 && clips[clip].file < static_cast<int>(clipFiles.size())) {
        const ClipFile& file = clipFiles[clips[clip].file];
        source = file.scene.get();
        node = file.nodeOfBone[i];
        stack = clips[clip].stack;
    }
    // A bone whose node is gone from the scene keeps its rest pose.
    if (node < 0 || !source) return bone.bindTransform;
    const int64_t t = fbx::ticksFromSeconds(seconds);
    if (bone.parent) return toMatrix(fbx::evaluateLocal(*source, node, stack, t));
    Matrix m = toMatrix(fbx::evaluateGlobal(*source, node, stack, t));
    if (inPlace)
        for (int axis = 0; axis < 3; ++axis)
            if (axis != upAxis) m.m[12 + axis] = bone.bindTransform.m[12 + axis];
    return m;
}

namespace {

// A looping position wraps; a clip played once holds its last pose.
double advance(double position, double step, double duration, bool loop) {
    position = std::max(position, 0.0) + step;
    if (duration <= 0) return 0;
    if (loop) return position >= duration ? std::fmod(position, duration) : position;
    return std::min(position, duration);
}

// Keeps the whole matrix beside its parts, so that blend has something to return when the matrix
// can't be decomposed.
Animation::LocalPose poseOf(const Matrix& m) {
    Animation::LocalPose p;
    p.matrix = m;
    p.valid = core::decompose(m, p.scale, p.rotation, p.translation);
    return p;
}

// Interpolates scale and translation linearly and the rotation as a renormalised quaternion, then
// rebuilds scale, rotation and translation in that order.
Matrix blend(const Animation::LocalPose& a, const Matrix& bMatrix, float t) {
    const Animation::LocalPose b = poseOf(bMatrix);
    // Shear cannot be blended this way: take the nearer pose whole.
    if (!a.valid || !b.valid) return t < 0.5f ? a.matrix : bMatrix;
    const core::Vector4 qa = a.rotation, qb = b.rotation;
    // The shorter way round.
    const float dot = qa.x * qb.x + qa.y * qb.y + qa.z * qb.z + qa.w * qb.w;
    // q and -q are the same rotation. With a negative dot product, flipping b avoids turning
    // through the long way.
    const float sign = dot < 0 ? -1.0f : 1.0f;
    core::Vector4 q{qa.x + (sign * qb.x - qa.x) * t, qa.y + (sign * qb.y - qa.y) * t, qa.z + (sign * qb.z - qa.z) * t,
                    qa.w + (sign * qb.w - qa.w) * t};
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length > 0) q = {q.x / length, q.y / length, q.z / length, q.w / length};
    auto lerp = [t](core::Float3 x, core::Float3 y) {
        return core::Float3{x.x + (y.x - x.x) * t, x.y + (y.y - x.y) * t, x.z + (y.z - x.z) * t};
    };
    const core::Float3 s = lerp(a.scale, b.scale), p = lerp(a.translation, b.translation);
    return core::multiply(core::multiply(core::scaling(s.x, s.y, s.z), core::rotationQuaternion(q)),
                          core::translation(p.x, p.y, p.z));
}

}  // namespace

// Starts a clip from 0 and freezes the pose last shown as the start of the fade; the old clip
// doesn't play on. Asking for the clip already playing changes nothing, so this can be called
// every frame.
void Animation::crossFade(unsigned int clip, double seconds) {
    if (clip == currentClip && time >= 0) return;
    if (time < 0 || lastLocal.size() != bones.size()) {  // nothing shown yet: nothing to fade from
        currentClip = clip;
        time = 0;
        fadeClip = -1;
        return;
    }
    fadeClip = static_cast<int>(currentClip);
    fadeTime = time;
    fadeElapsed = 0;
    fadeDuration = seconds;
    fadePose.resize(bones.size());
    // lastLocal is already blended, so a fade that interrupts another one starts from what was on
    // screen and doesn't jump.
    for (size_t i = 0; i < bones.size(); ++i) fadePose[i] = poseOf(lastLocal[i]);
    currentClip = clip;
    time = 0;
}

void Animation::updateBlended(double dt, double rate, bool loop) {
    if (currentClip >= clips.size() || !scene) return;
    time = advance(time, rate * dt, clips[currentClip].duration, loop);
    // The strict comparison keeps the weight below 1 and means that a fade of 0 seconds is never
    // divided by. With duration 0.2, elapsed 0.1 and dt 0.05, the weight is 0.75. The fade runs on
    // plain dt, unaffected by rate.
    const bool fading = fadeClip >= 0 && fadePose.size() == bones.size() && fadeElapsed + dt < fadeDuration;
    if (fading) fadeElapsed += dt;
    else fadeClip = -1;
    const float weight = fading ? static_cast<float>(fadeElapsed / fadeDuration) : 1.0f;
    // Sized on the first step, so that a clip change later (the first fade) allocates nothing.
    lastLocal.resize(bones.size());
    fadePose.resize(bones.size());
    evaluatePose(currentClip, time);
    for (Bone* bone : bones) {
        Matrix& m = lastLocal[bone->index];
        // Blending happens on local matrices, before the parent is applied, so each joint turns
        // about its own parent. The result is stored because the next crossFade starts from it.
        m = fading ? blend(fadePose[bone->index], poseLocal[bone->index], weight) : poseLocal[bone->index];
        if (bone->parent) bone->currentTransform = core::multiply(m, bone->parent->currentTransform);
        else bone->currentTransform = m;
    }
}

// Compares without case after dropping everything up to the last bar and a leading number:
// "Armature|3_Idle" matches "idle", while "3Idle" keeps its digit. The first match wins.
unsigned int findClip(const Animation& animation, const char* name, unsigned int fallback) {
    for (size_t i = 0; i < animation.clips.size(); ++i) {
        std::string_view n = animation.clips[i].name;
        if (const size_t bar = n.rfind('|'); bar != std::string_view::npos) n.remove_prefix(bar + 1);
        // Exporters number their actions: "3_Idle".
        size_t digits = 0;
        while (digits < n.size() && n[digits] >= '0' && n[digits] <= '9') ++digits;
        if (digits > 0 && digits < n.size() && n[digits] == '_') n.remove_prefix(digits + 1);
        const size_t length = std::strlen(name);
        if (n.size() != length) continue;
        bool same = true;
        for (size_t k = 0; k < length && same; ++k)
            same = std::tolower(static_cast<unsigned char>(n[k])) == std::tolower(static_cast<unsigned char>(name[k]));
        if (same) return static_cast<unsigned int>(i);
    }
    return fallback;
}

namespace {

// Case-blind substring search. An empty word is never found, so an empty role matches no clip.
bool holds(std::string_view text, std::string_view word) {
    if (word.empty() || text.size() < word.size()) return false;
    for (size_t at = 0; at + word.size() <= text.size(); ++at) {
        size_t k = 0;
        while (k < word.size() && std::tolower(static_cast<unsigned char>(text[at + k])) ==
                                      std::tolower(static_cast<unsigned char>(word[k])))
            ++k;
        if (k == word.size()) return true;
    }
    return false;
}

// With equal lengths, holds can only match at offset 0. Two empty names don't count as the same.
bool sameName(std::string_view a, std::string_view b) { return a.size() == b.size() && holds(a, b); }

std::string_view withoutExtension(std::string_view name) {
    if (name.size() > 4 && sameName(name.substr(name.size() - 4), ".fbx")) name.remove_suffix(4);
    return name;
}

}  // namespace

// An explicit choice is tried as a full clip name, then as a file name. If neither fits, the
// result is kNoClip, not a guess from the role. Without a choice, the role is tried as an exact
// name, then as part of a clip name, then of a file name, so "Walk" beats an earlier "Sidewalk".
unsigned int findRoleClip(const Animation& animation, const std::string& chosen, const char* role) {
    const std::vector<AnimClip>& clips = animation.clips;
    auto clipsOfFile = [&](const std::string& file) {
        size_t n = 0;
        for (const AnimClip& c : clips) n += c.fileName == file;
        return n;
    };
    if (!chosen.empty()) {
        for (size_t i = 0; i < clips.size(); ++i)
            if (sameName(clips[i].name, chosen)) return static_cast<unsigned int>(i);
        for (size_t i = 0; i < clips.size(); ++i)
            if (sameName(withoutExtension(clips[i].fileName), withoutExtension(chosen)) &&
                clipsOfFile(clips[i].fileName) == 1)
                return static_cast<unsigned int>(i);
        return kNoClip;
    }
    const unsigned int named = findClip(animation, role, kNoClip);
    if (named != kNoClip) return named;
    for (size_t i = 0; i < clips.size(); ++i)
        if (holds(clips[i].name, role)) return static_cast<unsigned int>(i);
    for (size_t i = 0; i < clips.size(); ++i)
        if (holds(withoutExtension(clips[i].fileName), role)) return static_cast<unsigned int>(i);
    return kNoClip;
}

// The words are tried in order and the first with any match decides, so a skeleton with "LeftFoot"
// and "LeftToe" yields only the foot.
std::vector<int> footBones(const Animation& animation) {
    std::vector<int> feet;
    for (const char* word : {"foot", "ankle", "toe"}) {
        for (const Bone* bone : animation.bones)
            if (holds(platform::toUtf8(bone->name), word)) feet.push_back(bone->index);
        if (!feet.empty()) break;
    }
    return feet;
}

// Average ground speed of a foot while it is down, in model units per second of clip time. With
// inPlace set, a planted foot slides back under the body, which makes this the speed the clip
// appears to walk at.
float footContactSpeed(const Animation& animation, unsigned int clip, int footBone) {
    if (clip >= animation.clips.size() || footBone < 0 || footBone >= static_cast<int>(animation.bones.size()))
        return 0;
    constexpr int kSamples = 96;
    const double duration = animation.clips[clip].duration;
    Float3 at[kSamples];
    float lowest = 1e30f, highest = -1e30f;
    for (int s = 0; s < kSamples; ++s) {
        // Stops one step short of the duration, because the last sample is paired with the first
        // below and the loop's end would otherwise count twice.
        const double t = duration * s / kSamples;
        Matrix m = animation.evaluateBoneAt(footBone, clip, t);
        // Applies the parents up to the root in the same order as update, giving the foot's place
        // in model space.
        for (const Bone* b = animation.bones[footBone]->parent; b; b = b->parent)
            m = core::multiply(m, animation.evaluateBoneAt(b->index, clip, t));
        at[s] = {m.m[12], m.m[13], m.m[14]};
        lowest = std::min(lowest, at[s].y);
        highest = std::max(highest, at[s].y);
    }
    // In contact: within a tenth of the foot's lift of its lowest point.
    const float contact = lowest + 0.1f * (highest - lowest);
    double distance = 0, seconds = 0;
    for (int s = 0; s < kSamples; ++s) {
        const Float3& a = at[s];
        const Float3& b = at[(s + 1) % kSamples];
        // Both ends must be down, so the steps of landing and lifting off add neither distance nor
        // time.
        if (a.y > contact || b.y > contact) continue;
        distance += std::hypot(b.x - a.x, b.z - a.z);
        seconds += duration / kSamples;
    }
    return seconds > 0 ? static_cast<float>(distance / seconds) : 0.0f;
}

// Reads the matrix left by the last update or updateBlended, so it must be called after one of
// them to see the current frame.
Float3 bonePosition(const Animation& animation, int bone) {
    if (bone < 0 || bone >= static_cast<int>(animation.bones.size())) return {};
    const Matrix& m = animation.bones[bone]->currentTransform;
    return {m.m[12], m.m[13], m.m[14]};
}

}  // namespace model
