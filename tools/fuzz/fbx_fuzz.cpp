// Fuzz target: any bytes must give a scene or an error text; a scene must evaluate safely.
#include "core/console_output.h"
#include "model/model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fbx::Scene scene;
    std::string error;
    if (!fbx::readScene(data, size, scene, error)) {
        if (error.empty()) std::abort();  // a failure must say why
        return 0;
    }
    double sink = 0;
    const int stacks = static_cast<int>(scene.stacks.size());
    for (int n = 0; n < static_cast<int>(scene.nodes.size()) && n < 512; ++n) {
        sink += fbx::restGlobal(scene, n).m[3][0];
        for (int s = 0; s < stacks && s < 4; ++s)
            for (int64_t t : {int64_t{0}, fbx::kTicksPerSecond / 3, INT64_MIN, INT64_MAX})
                sink += fbx::evaluateLocal(scene, n, s, t).m[3][1];
    }
    for (const fbx::Mesh& mesh : scene.meshes) {
        for (int i = 0; i < mesh.polygonCount(); ++i)
            for (int j = 0; j < mesh.polygonSize(i); ++j) {
                const int c = mesh.polygonVertex(i, j);
                if (c < 0 || static_cast<size_t>(c) >= mesh.controlPoints.size()) std::abort();
                const int uv = mesh.textureUVIndex(i, j);
                if (uv >= 0) sink += mesh.uvs.direct[2 * static_cast<size_t>(uv)];
            }
    }
    for (const auto& stack : scene.stacks) fbx::findTakeInfo(scene, stack.name);

    // What Model::load does with it, then a few frames of every clip.
    model::Model m;
    const std::vector<int> meshes = model::collectMeshes(scene);
    if (!meshes.empty()) {
        m.mesh = model::extractMesh(scene.meshes[scene.nodes[meshes[0]].mesh]);
        for (uint32_t i : m.mesh.indices)
            if (i >= m.mesh.positions.size()) std::abort();
        if (!m.mesh.uvs.empty() && m.mesh.uvs.size() != m.mesh.positions.size()) std::abort();
        if (!m.mesh.normals.empty() && m.mesh.normals.size() != m.mesh.positions.size()) std::abort();
        // A chosen character's meshes: split at UV seams, each vertex naming a control point of the mesh.
        for (int node : model::collectAllMeshes(scene)) {
            const fbx::Mesh& mesh = scene.meshes[scene.nodes[node].mesh];
            const model::MeshData split = model::extractMesh(mesh, true);
            if (split.controlPoints.size() != split.positions.size()) std::abort();
            for (uint32_t c : split.controlPoints)
                if (c >= mesh.controlPoints.size()) std::abort();
            for (uint32_t i : split.indices)
                if (i >= split.positions.size()) std::abort();
            if (!split.uvs.empty() && split.uvs.size() != split.positions.size()) std::abort();
        }
    }
    // Every accepted cluster is in range: the skin and its palette read the mesh and bones by them.
    for (const fbx::Mesh& mesh : scene.meshes)
        for (const fbx::SkinCluster& c : mesh.clusters) {
            if (c.indices.size() != c.weights.size()) std::abort();
            for (size_t i = 0; i < c.indices.size(); ++i)
                if (c.indices[i] < 0 || static_cast<size_t>(c.indices[i]) >= mesh.controlPoints.size() ||
                    !(c.weights[i] >= 0))
                    std::abort();
        }
    m.animation.prepare(std::make_unique<fbx::Scene>(std::move(scene)));
    if (!meshes.empty() && m.animation.scene) {
        m.skin = model::buildSkin(*m.animation.scene, meshes[0], m.mesh, m.animation);
        for (const model::VertexInfluences& v : m.skin.vertices)
            for (uint8_t slot : v.slots)
                if (slot >= m.skin.slotBones.size()) std::abort();
    }
    for (unsigned clip = 0; clip < m.animation.clips.size() && clip < 4; ++clip) {
        m.animation.currentClip = clip;
        m.animation.update(0.4);
        m.animation.update(1e9);
        m.animation.crossFade((clip + 1) % m.animation.clips.size(), 0.2);
        m.animation.updateBlended(0.1, 2.0, clip % 2 == 0);
        model::computeSkinPalette(m.skin, m.animation);
    }
    if (std::isnan(sink) && size == 0) std::puts("");
    // Import warnings go to the log's console store; it must not grow across runs.
    core::consoleOutput = core::ConsoleOutput{};
    return 0;
}
