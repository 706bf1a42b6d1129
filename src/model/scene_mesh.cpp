// The imported scene's meshes as plain arrays. Pure conversion, no files and no log: the FBX
// tool links this without the game's platform layer.
#include "model/model.h"

#include <algorithm>

namespace model {

std::vector<int> collectMeshes(const fbx::Scene& scene) {
    std::vector<int> meshes;
    if (scene.nodes.empty()) return meshes;
    for (int child : scene.nodes[0].children) {
        const fbx::Node& n = scene.nodes[child];
        if (n.hasAttribute && n.attribute == fbx::AttributeType::Mesh && n.mesh >= 0) meshes.push_back(child);
    }
    return meshes;
}

std::vector<int> collectAllMeshes(const fbx::Scene& scene) {
    std::vector<int> meshes;
    if (scene.nodes.empty()) return meshes;
    // An explicit stack: a file may nest nodes deeper than the call stack would take.
    std::vector<int> pending(scene.nodes[0].children.rbegin(), scene.nodes[0].children.rend());
    while (!pending.empty()) {
        const int node = pending.back();
        pending.pop_back();
        const fbx::Node& n = scene.nodes[node];
        if (n.hasAttribute && n.attribute == fbx::AttributeType::Mesh && n.mesh >= 0) meshes.push_back(node);
        pending.insert(pending.end(), n.children.rbegin(), n.children.rend());
    }
    return meshes;
}

MeshData extractMesh(const fbx::Mesh& mesh, bool splitUvSeams) {
    MeshData out;
    // Sized by the largest control point used, so no entry is written out of bounds.
    size_t slots = 0;
    for (int32_t c : mesh.polygonVertices) slots = std::max(slots, static_cast<size_t>(c) + 1);
    if (!splitUvSeams) {
        out.positions.assign(slots, Float3{});
        out.normals.assign(slots, Float3{});
        out.uvs.assign(slots, Float2{});
    }
    const fbx::LayerElement& normals = mesh.normals;
    const fbx::LayerElement& uvs = mesh.uvs;
    const size_t normalCount = normals.present ? normals.directCount() : 0;
    const size_t uvCount = uvs.present ? uvs.directCount() : 0;
    const bool uvByPoint = uvs.present && uvs.mapping == fbx::MappingMode::ByControlPoint;
    const bool uvByCorner = uvs.present && uvs.mapping == fbx::MappingMode::ByPolygonVertex;
    const bool uvIndexed = uvs.reference == fbx::ReferenceMode::IndexToDirect;
    const int32_t* corners = mesh.polygonVertices.data();
    bool normalsFound = false, uvsFound = false;
    size_t largest = 0;
    // Split: the vertices of each control point as a chain (first vertex, then next of each).
    constexpr uint32_t kNone = UINT32_MAX;
    std::vector<uint32_t> firstOfPoint(splitUvSeams ? slots : 0, kNone), nextOfPoint;
    std::vector<uint32_t> polygon;
    const int polygons = mesh.polygonCount();
    out.indices.reserve(3 * static_cast<size_t>(mesh.polygonVertexCount()));
    for (int i = 0; i < polygons; ++i) {
        const size_t begin = static_cast<size_t>(mesh.polygonStarts[i]);
        const size_t end = static_cast<size_t>(mesh.polygonStarts[i + 1]);
        if (end - begin < 3) continue;  // points and lines make no triangles
        polygon.clear();
        for (size_t corner = begin; corner < end; ++corner) {
            const size_t c = static_cast<size_t>(corners[corner]);
            const fbx::Vec3& p = mesh.controlPoints[c];
            // The normal at the control-point number of the direct array, whatever the mapping.
            Float3 normal;
            if (c < normalCount) {
                const double* n = &normals.direct[3 * c];
                normal = {static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])};
                normalsFound = true;
            }
            // The UV element: by control point (direct or through the index array at the point) or
            // by polygon vertex (the corner itself, or the index array at the corner).
            int64_t k = -1;
            if (uvByPoint) k = !uvIndexed ? static_cast<int64_t>(c) : (c < uvs.index.size() ? uvs.index[c] : -1);
            else if (uvByCorner)
                k = !uvIndexed ? static_cast<int64_t>(corner) : (corner < uvs.index.size() ? uvs.index[corner] : -1);
            Float2 uv;
            if (k >= 0 && static_cast<size_t>(k) < uvCount) {
                uv = {static_cast<float>(uvs.direct[2 * k]), static_cast<float>(uvs.direct[2 * k + 1])};
                uvsFound = true;
            }
            const Float3 position{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
            if (!splitUvSeams) {
                out.positions[c] = position;
                out.normals[c] = normal;
                out.uvs[c] = uv;
                largest = std::max(largest, c);
                polygon.push_back(static_cast<uint32_t>(c));
                continue;
            }
            // One vertex per control point and drawn UV: the two sides of a seam keep their own UVs.
            uv.x = 1.0f - uv.x;
            uint32_t v = firstOfPoint[c];
            while (v != kNone && !(out.uvs[v].x == uv.x && out.uvs[v].y == uv.y)) v = nextOfPoint[v];
            if (v == kNone) {
                v = static_cast<uint32_t>(out.positions.size());
                out.positions.push_back(position);
                out.normals.push_back(normal);
                out.uvs.push_back(uv);
                out.controlPoints.push_back(static_cast<uint32_t>(c));
                nextOfPoint.push_back(firstOfPoint[c]);
                firstOfPoint[c] = v;
            }
            polygon.push_back(v);
        }
        // Fan triangulation keeps the index list a triangle list for quads and n-gons.
        for (size_t corner = 1; corner + 1 < polygon.size(); ++corner) {
            out.indices.push_back(polygon[0]);
            out.indices.push_back(polygon[corner]);
            out.indices.push_back(polygon[corner + 1]);
        }
    }
    const size_t count = splitUvSeams ? out.positions.size() : (out.indices.empty() ? 0 : largest + 1);
    out.positions.resize(count);
    if (normalsFound) out.normals.resize(count);
    else out.normals.clear();
    if (uvsFound) out.uvs.resize(count);
    else out.uvs.clear();
    if (!splitUvSeams)
        for (auto& uv : out.uvs) uv.x = 1.0f - uv.x;
    return out;
}

}  // namespace model
