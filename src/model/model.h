// Models and animation: FBX import of the character, its skeleton and clips, playback.
#pragma once

#include "core/math.h"
#include "graphics/graphics.h"
#include "model/fbx/fbx.h"
#include "platform/status.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace model {

using core::Float3;
using core::Matrix;

struct Float2 {
    float x = 0, y = 0;
};

// A decoded texture image, shared by every mesh whose material uses it.
struct TextureImage {
    std::vector<uint8_t> texels;  // 8-bit RGBA, rows from the top
    uint32_t width = 0, height = 0;
    // On the GPU with its mipmaps, made by the first draw of a mesh that uses it; refused: it
    // could not be made, which that draw logged, and its meshes show their colour.
    std::unique_ptr<graphics::MeshTexture, void (*)(graphics::MeshTexture*)> gpu{nullptr, nullptr};
    bool gpuRefused = false;
};

// A mesh's look: its first material's diffuse colour and, when the material has a texture whose
// image could be read, that image. A mesh without material is drawn in the caller's tint.
struct MeshMaterial {
    bool present = false;
    Float3 colour{1, 1, 1};
    std::wstring name;                    // the material's
    std::wstring textureName;             // the texture's file as the model names it; empty without texture
    bool embedded = false;                // the model file holds the image
    std::shared_ptr<TextureImage> image;  // null: drawn in the colour alone
};

// Plain arrays indexed by vertex; `indices` is a triangle list. A vertex is its control point,
// unless controlPoints names one per vertex (vertices split at UV seams).
struct MeshData {
    std::vector<uint32_t> indices;
    std::vector<Float3> positions;
    std::vector<Float3> normals;          // empty, or one per position
    std::vector<Float2> uvs;              // empty, or one per position
    std::vector<uint32_t> controlPoints;  // empty, or per position its control point

    // Drawing members, built on first draw (getIndexArray, getVertexArray) and freed when the
    // mesh is cleared (releaseMeshArrays).
    std::unique_ptr<uint32_t[]> indexArray;
    std::unique_ptr<graphics::MeshVertex[]> vertexArray;
    // Per vertex, the angle-weighted face normals that met there when the normals were smoothed.
    std::vector<std::vector<Float3>> normalContributions;
    // The arrays on the GPU, uploaded once by the first draw with the deleter of the layer that
    // made them; refused: they could not be made, which that draw logged.
    std::unique_ptr<graphics::StaticMesh, void (*)(graphics::StaticMesh*)> buffers{nullptr, nullptr};
    bool buffersRefused = false;
    MeshMaterial material;
};

// The index array, a copy of `indices` made on first use and kept until the mesh is cleared.
const uint32_t* getIndexArray(MeshData& mesh);
// The vertex array, one per position, made on first use: positions, texture coordinates ((0, 0)
// without UVs) and normals smoothed from the triangles, over all vertices of a control point when
// the mesh names them. Kept until the mesh is cleared.
const graphics::MeshVertex* getVertexArray(MeshData& mesh);
// Replaces the normals of vertices[0..vertexCount) by the normalised sum of the face normals of
// the triangles meeting there, each weighted by the triangle's angle at that corner; records the
// weighted normals per vertex in contributions. Triangles with an index outside the vertices
// are skipped; a degenerate triangle contributes zero.
void computeSmoothNormals(graphics::MeshVertex* vertices, size_t vertexCount, const uint32_t* indices,
                          size_t indexCount, std::vector<std::vector<Float3>>& contributions);
// Frees both arrays, the recorded contributions and the GPU buffers; the next draw builds them afresh.
void releaseMeshArrays(MeshData& mesh);

struct Bone {
    std::wstring name;
    int index = -1;
    std::vector<Bone> children;  // by value: addresses are stable once the tree is complete
    Bone* parent = nullptr;
    int node = -1;            // scene node found by name during clip preparation; -1 when missing
    Matrix bindTransform;     // global for a root bone, relative to the parent otherwise
    Matrix currentTransform;  // model space after the last update
};

// Playback numbers (the console's anim.* variables point here).
struct AnimationTuning {
    double rate = 2.0;              // clip seconds per second of the unskinned character
    double crossFadeSeconds = 0.2;  // the skinned character's fade between clips
};
extern AnimationTuning animationTuning;

struct AnimClip {
    AnimClip(std::string clipName = {}, float seconds = 1.0f) : name(std::move(clipName)), duration(seconds) {}
    std::string name;  // UTF-8
    float duration = 1.0f;
    // Where the clip's curves are: -1 the model's own scene (stack = the clip's index), else the
    // entry of Animation::clipFiles and its stack there.
    int file = -1;
    int stack = -1;
    std::string fileName;  // UTF-8, the file it came from
    std::string role;      // the roles the controller plays it for ("Idle", "Jump/Fall"), empty when none
};

// A file of clips for the model's skeleton: its scene, and the node of each of the model's bones
// found there by name (-1: not in the file, the bone keeps its bind pose).
struct ClipFile {
    std::unique_ptr<fbx::Scene> scene;
    std::vector<int> nodeOfBone;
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
    std::vector<ClipFile> clipFiles;
    // Root bones keep the horizontal place of their bind pose in every clip: clips with root
    // motion play in place (the file's up axis, 0 x 1 y 2 z, tells what is horizontal).
    bool inPlace = false;
    int upAxis = 1;

    // Builds the skeleton and the clip list from an imported scene and keeps the scene.
    void prepare(std::unique_ptr<fbx::Scene> importedScene);
    // Appends the clips of another file of the same skeleton, its curves bound to the bones by
    // name (namespace prefixes included). Returns how many of the model's bones the file lacks
    // and how many of the file's skeleton nodes the model lacks; both are skipped.
    void addClipFile(std::unique_ptr<fbx::Scene> clipScene, const std::string& fileName, int& bonesMissingInFile,
                     int& fileBonesMissingInModel);
    // Advances the play position by animationTuning.rate x dt (looping) and poses every bone. Skipped when
    // currentClip has no clip.
    void update(double dt);
    // Pose of bone i at the play position: relative to its parent, or model space for a root.
    Matrix evaluateBone(int i) const;
    // The same for any clip and position (a clip without stack gives the bind pose).
    Matrix evaluateBoneAt(int i, unsigned int clip, double seconds) const;
    // evaluateBoneAt for every bone into poseLocal, in one pass: each bone's node evaluated once,
    // below its parent's result. Allocation-free once the pose has its size.
    void evaluatePose(unsigned int clip, double seconds);
    std::vector<Matrix> poseLocal;
    std::vector<fbx::Matrix> poseGlobal;  // per bone, its node's global in the clip's scene
    std::vector<uint8_t> poseKnown;       // per bone: poseGlobal holds its node's global

    // The skinned character's playback (beside update above, the unskinned character's): the pose
    // the last clip left fades out while currentClip fades in, at a play rate the caller chooses.
    struct LocalPose {
        Float3 scale{1, 1, 1}, translation;
        core::Vector4 rotation{0, 0, 0, 1};
        bool valid = false;  // false: a sheared matrix, blended by taking the nearer pose whole
        Matrix matrix;
    };
    int fadeClip = -1;    // -1: no fade running
    double fadeTime = 0;  // where the fading clip stood when the fade began
    double fadeElapsed = 0, fadeDuration = 0;
    std::vector<Matrix> lastLocal;    // per bone, the local pose of the last updateBlended
    std::vector<LocalPose> fadePose;  // per bone, lastLocal decomposed when the fade began
    // Starts clip from position 0; the pose shown until now fades out over `seconds` (held, not
    // played on: one clip evaluation per bone per frame even while fading). Nothing happens when
    // clip is already current.
    void crossFade(unsigned int clip, double seconds);
    // Advances the play position by rate x dt (looping, or held at the end when loop is false),
    // blends with the held pose while a fade runs (rotations as quaternions, translations and
    // scales linearly) and poses every bone. Allocation-free after the first call. Skipped when
    // currentClip has no clip.
    void updateBlended(double dt, double rate, bool loop);
};

// The clip whose name is `name` (case-insensitive; "Rig|3_Idle" names Idle), else fallback.
unsigned int findClip(const Animation& animation, const char* name, unsigned int fallback);
// The clip for a role ("Walk"): with `chosen` (a clip name, or the name of a file of one clip,
// with or without ".fbx") that one; otherwise the first whose name, then the first whose file's
// name, holds the role's word (case-insensitive). kNoClip when none.
constexpr unsigned int kNoClip = ~0u;
unsigned int findRoleClip(const Animation& animation, const std::string& chosen, const char* role);
// Foot bones by name: those holding "foot", else "ankle", else "toe" (case-insensitive), in bone order.
std::vector<int> footBones(const Animation& animation);
// How fast (model units per clip second, horizontally) a foot bone slides back while it is at its
// lowest in a clip: the ground speed at which that clip's feet stay put at rate 1. 0 when the
// clip or bone is missing or the foot never slides.
float footContactSpeed(const Animation& animation, unsigned int clip, int footBone);
// Model-space origin of a bone after the last update; (0, 0, 0) for a bad index.
Float3 bonePosition(const Animation& animation, int bone);

// ---------------------------------------------------------------------------------------------
// [SECTION] Skin
// ---------------------------------------------------------------------------------------------

// A skinned vertex follows up to four palette slots; its weights sum to 1.
constexpr int kInfluencesPerVertex = 4;

struct VertexInfluences {
    uint16_t slots[kInfluencesPerVertex] = {0, 0, 0, 0};  // below graphics::kMaxPaletteBones
    float weights[kInfluencesPerVertex] = {0, 0, 0, 0};
};

// How the mesh follows the skeleton. Slot matrices map mesh space at bind to mesh space now, so
// at the bind pose every slot is the identity and the mesh is drawn as it is in the file.
struct SkinData {
    std::vector<VertexInfluences> vertices;  // one per mesh position; empty: the mesh is drawn unskinned
    std::vector<int> slotBones;              // per palette slot, the animation bone; -1: the mesh's own node
    std::vector<Matrix> slotBind;            // per slot, meshGlobal x inverse(bone's global at bind)
    Matrix meshGlobalInverse;
    std::wstring unskinnedReason;                            // why vertices is empty, for the log
    std::unique_ptr<graphics::SkinnedVertex[]> vertexArray;  // built on first draw
    std::vector<Matrix> palette;  // slotBones.size() matrices, refreshed by computeSkinPalette
};

// The skin of the scene's mesh node for the mesh extracted from it: the clusters whose bone is
// one of the animation's bones, each vertex's four largest influences renormalised; a vertex
// without influences follows the mesh's own node. On failure (no skin, no cluster naming a
// bone, too many bones) vertices stays empty and unskinnedReason says why.
SkinData buildSkin(const fbx::Scene& scene, int meshNode, const MeshData& mesh, const Animation& animation);
// palette[s] = slotBind[s] x the bone's currentTransform x meshGlobalInverse, the identity before
// the animation's first update; no allocation once the palette has its size.
void computeSkinPalette(SkinData& skin, const Animation& animation);
// The mesh's vertex array with each vertex's bone slots and weights, made on first use.
const graphics::SkinnedVertex* getSkinnedVertexArray(SkinData& skin, MeshData& mesh);

// A mesh of the model's file after the first, drawn in the first mesh's space.
struct ExtraMesh {
    std::wstring name;  // its node's
    MeshData mesh;
    SkinData skin;
    Matrix placement;  // the mesh's node at rest relative to the first mesh's node
};

struct Model {
    MeshData mesh;
    Animation animation;
    Float3 scale;
    SkinData skin;
    // A character chosen by the configuration: its meshes are placed by their nodes and the
    // file's units and axes (meshToCharacter: the first mesh's space to the character's, metres
    // and y up, standing at 0), its bones by fileToCharacter. Otherwise scale and the fixed turn.
    bool chosen = false;
    Matrix meshToCharacter, fileToCharacter;
    std::wstring meshName;               // the first mesh's node
    std::vector<ExtraMesh> extraMeshes;  // the file's other meshes, in collectAllMeshes order

    // Imports Models/<fileName>: the first mesh under the scene root, or with everyMesh every mesh
    // at any depth (the first as mesh, the others as extraMeshes); then skeleton and clips.
    // Failures are logged as core::LogWarning and leave the model empty.
    void load(Float3 modelScale, const std::wstring& fileName, bool everyMesh = false);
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
// without ".fbx" and logs the version. False (logged as core::LogWarning) when the file cannot be read.
bool loadScene(fbx::Scene& scene, const std::wstring& fileName, fbx::Manager* manager, fbx::Importer* importer);
// Mesh nodes directly under the root, in order (scene node indices).
std::vector<int> collectMeshes(const fbx::Scene& scene);
// Mesh nodes at any depth, depth first: a node before its children, children in order.
std::vector<int> collectAllMeshes(const fbx::Scene& scene);
// Triangle list and per-vertex arrays of one mesh: one vertex per control point, or with
// splitUvSeams one per control point and UV (a seam's sides keep their own UVs), each with its
// control point in controlPoints.
MeshData extractMesh(const fbx::Mesh& mesh, bool splitUvSeams = false);

// The largest image side a texture may have, and the largest image file read beside a model.
constexpr uint32_t kMaxTextureSide = 8192;
constexpr size_t kMaxTextureFileBytes = 64u << 20;
// Decodes a PNG, JPEG, TGA or BMP image into 8-bit RGBA rows from the top. False with the reason
// in words when the data is no such image, is damaged, or has a side above kMaxTextureSide
// (checked before the pixels are allocated).
bool decodeImage(const uint8_t* data, size_t size, std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height,
                 std::string& reason);
// The images of a scene's textures, each read and decoded once however many meshes use it.
struct MaterialImages {
    std::vector<std::shared_ptr<TextureImage>> byTexture;  // null: not read, or not usable
    std::vector<uint8_t> tried;
};
// The look of a mesh node: its first material's colour and texture. The image is the file's own
// (embedded) or a file found from modelFolder (UTF-8, ending in '/'): the relative path as
// written, then the file's name alone. An image that is missing or cannot be decoded is logged
// once (core::LogWarning) with its name and the reason; the meshes keep their colour.
MeshMaterial loadMeshMaterial(const fbx::Scene& scene, int meshNode, const std::string& modelFolder,
                              MaterialImages& images);

// The player's model as the scene start loads it: the configured [game] Model with its clip
// files, sized to bodyHeight without a ModelScale; otherwise the wolf.
constexpr const wchar_t* kPlayerModelFile = L"chibi_wolf_anim.fbx";
constexpr Float3 kPlayerModelScale{0.2f, 0.2f, 0.2f};
void loadPlayerModel(Model& model, float bodyHeight = 0.6f);
// The file's axes (up, front, coordinate axis and their signs) turned into the program's (y up,
// front along z, coordinate axis along x) and its units into metres.
Matrix fileAxesAndUnits(const fbx::GlobalSettings& settings);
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
void toMatrix(const fbx::Matrix& m, Matrix& out);

}  // namespace model
