// Skeletal animation playback: the play position and one evaluation per bone per frame.
#include "core/math.h"
#include "model/model.h"

#include <cmath>

namespace model {

void Animation::update(double dt) {
    if (currentClip >= clips.size() || !scene) return;
    time += 2.0 * dt;
    const double d = clips[currentClip].duration;
    if (d > 0) {
        // Bounded: a huge frame time must not spin here.
        if (time >= d) time = std::fmod(time, d);
    }
    if (time < 0) time = 0;
    for (Bone* bone : bones) {
        const Matrix m = evaluateBone(bone->index);
        bone->currentTransform = bone->parent ? core::multiply(m, bone->parent->currentTransform) : m;
    }
}

Matrix Animation::evaluateBone(int i) const {
    if (!scene || i < 0 || i >= static_cast<int>(bones.size())) return Matrix{};
    const Bone& bone = *bones[i];
    // A bone whose node is gone from the scene keeps its rest pose.
    if (bone.node < 0) return bone.bindTransform;
    const int stack = static_cast<int>(currentClip);
    const int64_t t = fbx::ticksFromSeconds(time);
    return toMatrix(bone.parent ? fbx::evaluateLocal(*scene, bone.node, stack, t)
                                : fbx::evaluateGlobal(*scene, bone.node, stack, t));
}

}  // namespace model
