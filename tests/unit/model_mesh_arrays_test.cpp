// The mesh's drawable arrays: angle-weighted smooth normals, texture coordinates, and arrays
// built once and freed when the mesh is cleared.
#include "core/paths.h"
#include "model/model.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using graphics::Float3;

constexpr float kPi = 3.14159265f;

float lengthOf(Float3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Vertex 0 is the corner of a right angle in the plane z = 0 (normal +z) and of a 45-degree angle
// in the plane x = 0 (normal +x); vertices 4 to 6 form a zero-area triangle.
model::MeshData cornerMesh() {
    model::MeshData mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 2}, {0, 0, 3}, {0, 0, 4}};
    mesh.indices = {0, 1, 2, 0, 3, 2, 4, 5, 6};
    return mesh;
}

TEST(MeshArrays, CornerAnglesWeighFaceNormalsAndDegenerateTrianglesAddZero) {
    model::MeshData mesh = cornerMesh();
    const graphics::MeshVertex* v = model::getVertexArray(mesh);
    ASSERT_NE(v, nullptr);
    // Right angle : 45 degrees = 2 : 1 between +z and the second face's normal.
    const auto& c = mesh.normalContributions;
    ASSERT_EQ(c.size(), mesh.positions.size());
    ASSERT_EQ(c[0].size(), 2u);
    EXPECT_NEAR(lengthOf(c[0][0]), kPi / 2, 1e-5f);
    EXPECT_NEAR(lengthOf(c[0][1]), kPi / 4, 1e-5f);
    EXPECT_NEAR(c[0][0].z, kPi / 2, 1e-5f);
    EXPECT_NEAR(std::fabs(c[0][1].x), kPi / 4, 1e-5f);
    EXPECT_NEAR(lengthOf(v[0].normal), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(v[0].normal.z / v[0].normal.x), 2.0f, 1e-4f);
    // Only the faces that meet at a vertex count there.
    EXPECT_NEAR(v[1].normal.z, 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(v[3].normal.x), 1.0f, 1e-5f);
    // The zero-area triangle: a zero contribution, no NaN, a zero normal.
    for (int i = 4; i <= 6; ++i) {
        ASSERT_EQ(c[i].size(), 1u);
        EXPECT_EQ(lengthOf(c[i][0]), 0.0f) << i;
        EXPECT_EQ(lengthOf(v[i].normal), 0.0f) << i;
    }
}

TEST(MeshArrays, MeshWithoutUvsOrNormalsGetsZeroUvsAndSmoothedNormals) {
    model::MeshData mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.indices = {0, 1, 2};
    const graphics::MeshVertex* v = model::getVertexArray(mesh);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(v[i].u, 0.0f);
        EXPECT_EQ(v[i].v, 0.0f);
        EXPECT_NEAR(v[i].normal.z, 1.0f, 1e-6f);
        EXPECT_EQ(v[i].position.x, mesh.positions[i].x);
    }
    mesh.uvs = {{0.25f, 0.5f}, {1, 0}, {0, 1}};
    model::releaseMeshArrays(mesh);
    EXPECT_EQ(model::getVertexArray(mesh)[0].u, 0.25f);
    EXPECT_EQ(mesh.vertexArray[0].v, 0.5f);
}

TEST(MeshArrays, BuiltOnceAndFreedWhenTheMeshIsCleared) {
    model::MeshData mesh = cornerMesh();
    const graphics::MeshVertex* vertices = model::getVertexArray(mesh);
    const uint32_t* indices = model::getIndexArray(mesh);
    EXPECT_EQ(std::vector<uint32_t>(indices, indices + mesh.indices.size()), mesh.indices);
    // Later changes to the lists do not reach the arrays while the mesh stays loaded.
    mesh.positions[1] = {5, 5, 5};
    mesh.indices[0] = 6;
    EXPECT_EQ(model::getVertexArray(mesh), vertices);
    EXPECT_EQ(model::getIndexArray(mesh), indices);
    EXPECT_EQ(vertices[1].position.x, 1.0f);
    EXPECT_EQ(indices[0], 0u);

    model::releaseMeshArrays(mesh);
    EXPECT_EQ(mesh.vertexArray, nullptr);
    EXPECT_EQ(mesh.indexArray, nullptr);
    EXPECT_TRUE(mesh.normalContributions.empty());
    // A rebuild reads the lists again and smooths again.
    EXPECT_EQ(model::getVertexArray(mesh)[1].position.x, 5.0f);
    EXPECT_EQ(mesh.normalContributions.size(), mesh.positions.size());
}

TEST(MeshArrays, ANewLoadClearsTheArraysOfTheOldMesh) {
    core::baseFolder = platform::fromUtf8(std::string(BRIMVALE_FIXTURES) + "/fbx");
    model::loadStartingFiles();
    model::Model m;
    m.load({1, 1, 1}, L"triangle.fbx");
    ASSERT_EQ(m.mesh.positions.size(), 3u);
    ASSERT_NE(model::getVertexArray(m.mesh), nullptr);
    model::getIndexArray(m.mesh);
    m.load({1, 1, 1}, L"triangle.fbx");
    EXPECT_EQ(m.mesh.vertexArray, nullptr);
    EXPECT_EQ(m.mesh.indexArray, nullptr);
    EXPECT_TRUE(m.mesh.normalContributions.empty());
    core::baseFolder.clear();
}

}  // namespace
