// The character's skin: which palette slots each vertex follows, and the palette each frame.
#include "model/model.h"
#include "platform/platform.h"

#include <algorithm>
#include <unordered_map>

namespace model {

namespace {

// Turns a mesh's skin clusters into palette slots and weights per vertex, then fills one matrix
// per slot from the animated bones. buildSkin needs an Animation whose bone list is already
// linked, because each slot stores a position in that list. After that, computeSkinPalette
// rewrites the palette from the bones' current transforms, and getSkinnedVertexArray merges the
// influences into the plain vertices once and keeps the result. When no skin can be built,
// slotBones stays empty and unskinnedReason tells why.
struct Influence {
    int slot = 0;
    double weight = 0;
};

// The animation bone of each scene node, by name as the clip preparation finds them.
std::unordered_map<int, int> bonesByNode(const fbx::Scene& scene, const Animation& animation) {
    // emplace keeps the first bone of a repeated name, and every scene node with that name then
    // maps to that one bone.
    std::unordered_map<std::string, int> byName;
    for (const Bone* bone : animation.bones) byName.emplace(platform::toUtf8(bone->name), bone->index);
    std::unordered_map<int, int> out;
    for (size_t i = 0; i < scene.nodes.size(); ++i)
        if (auto it = byName.find(scene.nodes[i].name); it != byName.end())
            out.emplace(static_cast<int>(i), it->second);
    return out;
}

}  // namespace

SkinData buildSkin(const fbx::Scene& scene, int meshNode, const MeshData& mesh, const Animation& animation) {
    SkinData skin;
    if (meshNode < 0 || meshNode >= static_cast<int>(scene.nodes.size()) || scene.nodes[meshNode].mesh < 0) {
        skin.unskinnedReason = L"there is no mesh node";
        return skin;
    }
    const fbx::Mesh& source = scene.meshes[scene.nodes[meshNode].mesh];
    if (!source.hasSkin) {
        skin.unskinnedReason = L"the mesh has no skin";
        return skin;
    }
    const std::unordered_map<int, int> boneOfNode = bonesByNode(scene, animation);
    // Like assimp, the mesh's bind placement is its node's rest transform: Blender writes a
    // cluster's Transform relative to the bone, not as the mesh's global.
    const fbx::Matrix meshGlobal = fbx::restGlobal(scene, meshNode);
    std::unordered_map<int, int> slotOfBone;
    // Clusters name control points; vertices split at UV seams take their control point's influences.
    const std::vector<uint32_t>& pointOf = mesh.controlPoints;
    const size_t points =
        pointOf.empty() ? mesh.positions.size() : *std::max_element(pointOf.begin(), pointOf.end()) + size_t{1};
    std::vector<std::vector<Influence>> perVertex(points);
    for (const fbx::SkinCluster& cluster : source.clusters) {
        const auto bone = boneOfNode.find(cluster.boneNode);
        if (bone == boneOfNode.end()) continue;
        auto [slot, added] = slotOfBone.emplace(bone->second, static_cast<int>(skin.slotBones.size()));
        if (added) {
            skin.slotBones.push_back(bone->second);
            const fbx::Matrix link = cluster.hasLink ? cluster.transformLink : fbx::restGlobal(scene, cluster.boneNode);
            skin.slotBind.push_back(toMatrix(fbx::multiply(meshGlobal, fbx::inverseAffine(link))));
        }
        for (size_t i = 0; i < cluster.indices.size(); ++i) {
            const size_t v = static_cast<size_t>(cluster.indices[i]);
            if (v < perVertex.size() && cluster.weights[i] > 0)
                perVertex[v].push_back({slot->second, cluster.weights[i]});
        }
    }
    if (skin.slotBones.empty()) {
        skin.slotBind.clear();
        skin.unskinnedReason = L"no skin cluster names a bone of the skeleton";
        return skin;
    }
    // One more slot, the identity, for vertices no cluster moves: they stay with the mesh's node.
    const int ownSlot = static_cast<int>(skin.slotBones.size());
    if (ownSlot + 1 > static_cast<int>(graphics::kMaxPaletteBones)) {
        skin.slotBones.clear();
        skin.slotBind.clear();
        skin.unskinnedReason = L"the skin uses " + std::to_wstring(ownSlot) + L" bones, more than " +
                               std::to_wstring(graphics::kMaxPaletteBones - 1);
        return skin;
    }
    skin.slotBones.push_back(-1);
    skin.slotBind.push_back(Matrix{});
    skin.meshGlobalInverse = toMatrix(fbx::inverseAffine(meshGlobal));
    skin.vertices.resize(points);
    for (size_t v = 0; v < perVertex.size(); ++v) {
        std::vector<Influence>& list = perVertex[v];
        VertexInfluences& out = skin.vertices[v];
        std::sort(list.begin(), list.end(), [](const Influence& a, const Influence& b) { return a.weight > b.weight; });
        if (list.size() > kInfluencesPerVertex) list.resize(kInfluencesPerVertex);
        // Relative to the largest weight, so that no set of finite weights overflows the sum.
        const double largest = list.empty() ? 0 : list[0].weight;
        double sum = 0;
        for (const Influence& i : list) sum += i.weight / largest;
        if (!(sum > 0)) {
            out.slots[0] = static_cast<uint16_t>(ownSlot);
            out.weights[0] = 1;
            continue;
        }
        for (size_t k = 0; k < list.size(); ++k) {
            out.slots[k] = static_cast<uint16_t>(list[k].slot);
            out.weights[k] = static_cast<float>(list[k].weight / largest / sum);
        }
    }
    if (!pointOf.empty()) {
        std::vector<VertexInfluences> split(pointOf.size());
        for (size_t v = 0; v < pointOf.size(); ++v) split[v] = skin.vertices[pointOf[v]];
        skin.vertices = std::move(split);
    }
    skin.palette.assign(skin.slotBones.size(), Matrix{});
    return skin;
}

void computeSkinPalette(SkinData& skin, const Animation& animation) {
    if (skin.palette.size() != skin.slotBones.size()) skin.palette.assign(skin.slotBones.size(), Matrix{});
    // Before the first update a child bone's currentTransform is still its local bind matrix, not
    // a model-space one: the bind pose is the identity palette.
    const bool posed = animation.time >= 0;
    for (size_t s = 0; s < skin.slotBones.size(); ++s) {
        const int bone = skin.slotBones[s];
        if (!posed || bone < 0 || bone >= static_cast<int>(animation.bones.size())) {
            skin.palette[s] = Matrix{};
            continue;
        }
        // When a bone stands exactly at its cluster's transformLink, the link cancels against its
        // inverse and the mesh placement against meshGlobalInverse, which leaves the identity and
        // an undeformed mesh.
        skin.palette[s] = core::multiply(core::multiply(skin.slotBind[s], animation.bones[bone]->currentTransform),
                                         skin.meshGlobalInverse);
    }
}

const graphics::SkinnedVertex* getSkinnedVertexArray(SkinData& skin, MeshData& mesh) {
    // Built once: later changes to the influences or the mesh do not show while this array exists.
    if (skin.vertexArray) return skin.vertexArray.get();
    const graphics::MeshVertex* plain = getVertexArray(mesh);
    const size_t n = mesh.positions.size();
    skin.vertexArray = std::make_unique<graphics::SkinnedVertex[]>(n);
    for (size_t i = 0; i < n; ++i) {
        graphics::SkinnedVertex& v = skin.vertexArray[i];
        v.mesh = plain[i];
        // An unskinned mesh has no influences at all; its vertices keep their initial bones and
        // weights.
        if (i >= skin.vertices.size()) continue;
        for (int k = 0; k < kInfluencesPerVertex; ++k) {
            v.bones[k] = skin.vertices[i].slots[k];
            v.weights[k] = skin.vertices[i].weights[k];
        }
    }
    return skin.vertexArray.get();
}

}  // namespace model
