// The drawable arrays of a mesh: built once on first draw, with normals smoothed from the
// triangles, and kept until the mesh is cleared.
#include "model/model.h"

#include <algorithm>
#include <cmath>

namespace model {

namespace {

using core::add;
using core::cross;
using core::dot;
using core::normalize;
using core::scale3;
using core::subtract;

// The angle between two edges leaving a corner; 0 when one of them has no length.
float cornerAngle(Float3 a, Float3 b) {
    const float c = dot(normalize(a), normalize(b));
    return std::acos(std::clamp(c, -1.0f, 1.0f));
}

// The vertices of one control point, split at a UV seam, take the normal of all their
// triangles: the seam shows in the texture only, not in the lighting.
void shareNormalsByControlPoint(graphics::MeshVertex* vertices, const MeshData& mesh) {
    const std::vector<uint32_t>& points = mesh.controlPoints;
    if (points.empty()) return;
    std::vector<Float3> sums(*std::max_element(points.begin(), points.end()) + size_t{1});
    for (size_t i = 0; i < points.size(); ++i)
        for (const Float3& c : mesh.normalContributions[i]) sums[points[i]] = add(sums[points[i]], c);
    for (size_t i = 0; i < points.size(); ++i) vertices[i].normal = normalize(sums[points[i]]);
}

}  // namespace

const uint32_t* getIndexArray(MeshData& mesh) {
    if (!mesh.indexArray) {
        mesh.indexArray = std::make_unique<uint32_t[]>(mesh.indices.size());
        std::copy(mesh.indices.begin(), mesh.indices.end(), mesh.indexArray.get());
    }
    return mesh.indexArray.get();
}

const graphics::MeshVertex* getVertexArray(MeshData& mesh) {
    if (mesh.vertexArray) return mesh.vertexArray.get();
    const size_t n = mesh.positions.size();
    mesh.vertexArray = std::make_unique<graphics::MeshVertex[]>(n);
    graphics::MeshVertex* vertices = mesh.vertexArray.get();
    for (size_t i = 0; i < n; ++i) {
        vertices[i].position = mesh.positions[i];
        // A file without normals gives zeros here; smoothing replaces them below anyway.
        if (i < mesh.normals.size()) vertices[i].normal = mesh.normals[i];
        if (i < mesh.uvs.size()) {
            vertices[i].u = mesh.uvs[i].x;
            vertices[i].v = mesh.uvs[i].y;
        }
    }
    if (mesh.normalContributions.empty()) {
        computeSmoothNormals(vertices, n, mesh.indices.data(), mesh.indices.size(), mesh.normalContributions);
        if (mesh.controlPoints.size() == n) shareNormalsByControlPoint(vertices, mesh);
    }
    return vertices;
}

void computeSmoothNormals(graphics::MeshVertex* vertices, size_t vertexCount, const uint32_t* indices,
                          size_t indexCount, std::vector<std::vector<Float3>>& contributions) {
    contributions.resize(contributions.size() + vertexCount);
    std::vector<Float3>* perVertex = contributions.data() + (contributions.size() - vertexCount);
    for (size_t i = 0; i < vertexCount; ++i) vertices[i].normal = {};
    for (size_t t = 0; t + 2 < indexCount; t += 3) {
        const uint32_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
        const Float3 p0 = vertices[i0].position, p1 = vertices[i1].position, p2 = vertices[i2].position;
        const Float3 n = normalize(cross(subtract(p1, p0), subtract(p2, p0)));
        perVertex[i0].push_back(scale3(n, cornerAngle(subtract(p2, p0), subtract(p1, p0))));
        perVertex[i1].push_back(scale3(n, cornerAngle(subtract(p0, p1), subtract(p2, p1))));
        perVertex[i2].push_back(scale3(n, cornerAngle(subtract(p1, p2), subtract(p0, p2))));
    }
    for (size_t i = 0; i < vertexCount; ++i) {
        Float3 sum;
        for (const Float3& c : perVertex[i]) sum = add(sum, c);
        vertices[i].normal = normalize(sum);
    }
}

void releaseMeshArrays(MeshData& mesh) {
    mesh.indexArray.reset();
    mesh.vertexArray.reset();
    // Kept contributions would stop the next build from smoothing its normals.
    mesh.normalContributions.clear();
    mesh.buffers.reset();
    mesh.buffersRefused = false;
    if (mesh.material.image) {
        mesh.material.image->gpu.reset();
        mesh.material.image->gpuRefused = false;
    }
}

}  // namespace model
