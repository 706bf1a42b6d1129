// Models and animation: FBX import of the character, its skeleton and clips, playback.
#pragma once

#include "core/math.h"
#include "graphics/graphics.h"
#include "model/fbx/fbx.h"
#include "platform/status.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace model {

using core::Float3;
using core::Matrix;

struct Float2 {
    float x = 0, y = 0;
};

// Plain arrays indexed by control-point number; `indices` is a triangle list.
struct MeshData {
    std::vector<uint32_t> indices;
    std::vector<Float3> positions;
    std::vector<Float3> normals;  // empty, or one per position
    std::vector<Float2> uvs;      // empty, or one per position

    // Drawing members, built on first draw by the model drawing and freed with the mesh.
    std::unique_ptr<uint32_t[]> indexArray;
    std::unique_ptr<graphics::MeshVertex[]> vertexArray;
    std::vector<std::vector<Float3>> normalContributions;
};

struct Bone {
    std::wstring name;
    int index = -1;
    std::vector<Bone> children;  // by value: addresses are stable once the tree is complete
    Bone* parent = nullptr;
    int node = -1;            // scene node found by name during clip preparation; -1 when missing
    Matrix bindTransform;     // global for a root bone, relative to the parent otherwise
    Matrix currentTransform;  // model space after the last update
};

struct AnimClip {
    std::string name;  // UTF-8
    float duration = 1.0f;
};

struct Animation {
    std::vector<Bone> roots;
    std::vector<Bone*> bones;           // depth-first pre-order
    std::vector<Matrix*> boneMatrices;  // currentTransform of each entry of bones
    bool ready = false;
    std::unique_ptr<fbx::Scene> scene;
    std::vector<AnimClip> clips;
    unsigned int currentClip = 0;
    double time = -1.0;  // play position in seconds

    // Builds the skeleton and the clip list from an imported scene and keeps the scene.
    void prepare(std::unique_ptr<fbx::Scene> importedScene);
    // Advances the play position by 2 x dt (looping) and poses every bone. Skipped when
    // currentClip has no clip.
    void update(double dt);
    // Pose of bone i at the play position: relative to its parent, or model space for a root.
    Matrix evaluateBone(int i) const;
};

struct Model {
    MeshData mesh;
    Animation animation;
    Float3 scale;

    // Imports Models/<fileName>: the first mesh under the scene root, then skeleton and clips.
    // Failures are logged in colour 3 and leave the model empty.
    void load(Float3 modelScale, const std::wstring& fileName);
};

// ---------------------------------------------------------------------------------------------
// [SECTION] Import
// ---------------------------------------------------------------------------------------------

extern fbx::Manager* fbxManager;
extern fbx::Importer* fbxImporter;

// Start-up step: the FBX manager, its "IOSRoot" settings and the importer. Always succeeds.
Status loadStartingFiles();
// Shutdown: destroys the importer.
void releaseImporter();

// Initializes the importer with Models/<fileName>, imports into scene, names it after the file
// without ".fbx" and logs the version. False (logged in colour 3) when the file cannot be read.
bool loadScene(fbx::Scene& scene, const std::wstring& fileName, fbx::Manager* manager, fbx::Importer* importer);
// Mesh nodes directly under the root, in order (scene node indices).
std::vector<int> collectMeshes(const fbx::Scene& scene);
// Triangle list and per-control-point arrays of one mesh.
MeshData extractMesh(const fbx::Mesh& mesh);

// The player's model as the scene start loads it.
constexpr const wchar_t* kPlayerModelFile = L"chibi_wolf_anim.fbx";
constexpr Float3 kPlayerModelScale{0.2f, 0.2f, 0.2f};
void loadPlayerModel(Model& model);
// The player character's model; empty until the scene start loads it.
extern Model playerModel;

// ---------------------------------------------------------------------------------------------
// [SECTION] Skeleton
// ---------------------------------------------------------------------------------------------

// Bones from node down: a node becomes a bone below another bone or when it is a skeleton node.
void collectBones(Animation& animation, const fbx::Scene& scene, int node, Bone* parent);
// Parents, indices, bones and boneMatrices in pre-order. True when the list was not empty.
bool linkBones(Animation& animation, std::vector<Bone>& list, Bone* parent);
// The cache hooks: no cache format exists, so nothing is read or written.
bool readAnimationCache(const std::wstring& cacheName);
bool writeAnimationCache(const std::wstring& cacheName);
std::wstring animationCachePath(const std::wstring& cacheName);

// Conversion of a reader matrix (element (r, c) = get(r, c)).
Matrix toMatrix(const fbx::Matrix& m);

}  // namespace model
