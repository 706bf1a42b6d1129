// Skeleton and clips: the bone tree from the scene's skeleton nodes, one clip per animation stack,
// and the animation cache name with its two hooks.
#include "core/paths.h"
#include "model/model.h"
#include "platform/platform.h"

#include <string_view>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace model {

void toMatrix(const fbx::Matrix& m, Matrix& out) {
#if defined(__SSE2__)
    for (int r = 0; r < 4; ++r)
        _mm_storeu_ps(out.m + 4 * r,
                      _mm_movelh_ps(_mm_cvtpd_ps(_mm_loadu_pd(m.m[r])), _mm_cvtpd_ps(_mm_loadu_pd(m.m[r] + 2))));
#else
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.m[4 * r + c] = static_cast<float>(m.get(r, c));
#endif
}

Matrix toMatrix(const fbx::Matrix& m) {
    Matrix out;
    toMatrix(m, out);
    return out;
}

void collectBones(Animation& animation, const fbx::Scene& scene, int node, Bone* parent) {
    if (node < 0 || node >= static_cast<int>(scene.nodes.size())) return;
    const fbx::Node& n = scene.nodes[node];
    Bone* bone = parent;
    // Everything below a skeleton node belongs to the skeleton, whatever its attribute.
    if (parent || (n.hasAttribute && n.attribute == fbx::AttributeType::Skeleton)) {
        Bone b;
        b.name = platform::fromUtf8(n.name);
        b.bindTransform = toMatrix(parent ? fbx::restLocal(scene, node) : fbx::restGlobal(scene, node));
        b.currentTransform = b.bindTransform;
        auto& list = parent ? parent->children : animation.roots;
        list.push_back(std::move(b));
        bone = &list.back();
    }
    // The tree is built depth-first, so `bone` stays valid while its own children are added.
    for (int child : n.children) collectBones(animation, scene, child, bone);
}

bool linkBones(Animation& animation, std::vector<Bone>& list, Bone* parent) {
    for (Bone& bone : list) {
        bone.parent = parent;
        animation.bones.push_back(&bone);
        animation.boneMatrices.push_back(&bone.currentTransform);
        bone.index = static_cast<int>(animation.bones.size()) - 1;
        linkBones(animation, bone.children, &bone);
    }
    return !list.empty();
}

std::wstring animationCachePath(const std::wstring& cacheName) { return core::makeBasePath(L"Models/" + cacheName); }

bool readAnimationCache(const std::wstring& cacheName) {
    const std::string path = platform::toUtf8(animationCachePath(cacheName));
    (void)path;  // no cache format exists: always a miss
    return false;
}

bool writeAnimationCache(const std::wstring& cacheName) {
    (void)animationCachePath(cacheName);
    return false;
}

namespace {

// One clip per stack of the scene, with its duration from the take info (else the timeline's span).
void appendClips(std::vector<AnimClip>& clips, fbx::Scene& scene, int file, const std::string& fileName) {
    // Looked up by name once: a file may hold thousands of stacks, takes and bones.
    std::unordered_map<std::string_view, const fbx::TakeInfo*> takes;
    takes.reserve(scene.takes.size());
    for (const fbx::TakeInfo& t : scene.takes) takes.emplace(t.name, &t);
    for (size_t i = 0; i < scene.stacks.size(); ++i) {
        scene.currentStack = static_cast<int32_t>(i);
        const fbx::AnimStack& stack = scene.stacks[i];
        AnimClip& clip = clips.emplace_back();
        clip.name = stack.name;
        clip.file = file;
        clip.stack = static_cast<int>(i);
        clip.fileName = fileName;
        const auto take = takes.find(stack.name);
        const fbx::TimeSpan span = take != takes.end() ? take->second->local : scene.globalSettings.timelineDefault;
        const float start = static_cast<float>(fbx::secondsFromTicks(span.start));
        const float stop = static_cast<float>(fbx::secondsFromTicks(span.stop));
        clip.duration = stop > start ? stop - start : 1.0f;
    }
}

// The scene's node of each bone by its name (-1 when none has it).
std::vector<int> nodesOfBones(const fbx::Scene& scene, const std::vector<Bone*>& bones) {
    std::unordered_map<std::string_view, int> nodes;
    nodes.reserve(scene.nodes.size());
    for (size_t i = 0; i < scene.nodes.size(); ++i) nodes.emplace(scene.nodes[i].name, static_cast<int>(i));
    std::vector<int> out;
    out.reserve(bones.size());
    for (const Bone* bone : bones) {
        const auto node = nodes.find(platform::toUtf8(bone->name));
        out.push_back(node != nodes.end() ? node->second : -1);
    }
    return out;
}

}  // namespace

void Animation::addClipFile(std::unique_ptr<fbx::Scene> clipScene, const std::string& fileName, int& bonesMissingInFile,
                            int& fileBonesMissingInModel) {
    bonesMissingInFile = fileBonesMissingInModel = 0;
    if (!clipScene) return;
    ClipFile file;
    file.nodeOfBone = nodesOfBones(*clipScene, bones);
    for (int node : file.nodeOfBone) bonesMissingInFile += node < 0;
    std::unordered_map<std::string, int> ours;
    for (const Bone* bone : bones) ours.emplace(platform::toUtf8(bone->name), bone->index);
    for (const fbx::Node& node : clipScene->nodes)
        if (node.hasAttribute && node.attribute == fbx::AttributeType::Skeleton && !ours.count(node.name))
            ++fileBonesMissingInModel;
    appendClips(clips, *clipScene, static_cast<int>(clipFiles.size()), fileName);
    file.scene = std::move(clipScene);
    clipFiles.push_back(std::move(file));
}

void Animation::prepare(std::unique_ptr<fbx::Scene> importedScene) {
    if (!importedScene) return;
    const fbx::Scene& s = *importedScene;
    if (!ready) {
        collectBones(*this, s, 0, nullptr);
        ready = linkBones(*this, roots, nullptr);
        if (!ready) return;
    }
    scene = std::move(importedScene);
    // Made with the bones, so that no step allocates, the first one included.
    poseLocal.resize(bones.size());
    poseGlobal.resize(bones.size());
    poseKnown.resize(bones.size());
    std::wstring cacheName;
    for (unsigned char c : scene->name) cacheName += static_cast<wchar_t>(c);
    cacheName += L".animcache";
    if (readAnimationCache(cacheName)) return;
    const size_t n = scene->stacks.size();
    clips.clear();
    appendClips(clips, *scene, -1, "");
    // A bone's node does not depend on the stack; without stacks the bones keep none.
    if (n > 0) {
        const std::vector<int> nodes = nodesOfBones(*scene, bones);
        for (Bone* bone : bones) bone->node = nodes[bone->index];
    }
    upAxis = scene->globalSettings.upAxis;
    writeAnimationCache(cacheName);
}

}  // namespace model
