// Our FBX reader: binary and ASCII FBX 7.x documents, the object graph (nodes, meshes with their
// layer elements, animation stacks, curves), node transforms at rest and at any time.
// Every input either yields a scene or a failure with an error text; nothing reads outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fbx {

// ---------------------------------------------------------------------------------------------
// [SECTION] Values
// ---------------------------------------------------------------------------------------------

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

// 4x4 affine matrix as the file's convention gives it to callers: element m[r][c], points are row
// vectors, translation in row 3; "apply A then B" is multiply(A, B).
struct Matrix {
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    double get(int r, int c) const { return m[r][c]; }
};

Matrix multiply(const Matrix& a, const Matrix& b);
// Inverse of an affine matrix (last column 0, 0, 0, 1); identity when it is singular.
Matrix inverseAffine(const Matrix& a);

// FBX time: 46 186 158 000 ticks per second.
constexpr int64_t kTicksPerSecond = 46186158000LL;
double secondsFromTicks(int64_t ticks);
int64_t ticksFromSeconds(double seconds);

// ---------------------------------------------------------------------------------------------
// [SECTION] Scene
// ---------------------------------------------------------------------------------------------

enum class AttributeType : int32_t { Unknown = 0, Null = 1, Marker = 2, Skeleton = 3, Mesh = 4 };
enum class MappingMode : int32_t {
    None = 0,
    ByControlPoint = 1,
    ByPolygonVertex = 2,
    ByPolygon = 3,
    ByEdge = 4,
    AllSame = 5
};
enum class ReferenceMode : int32_t { Direct = 0, Index = 1, IndexToDirect = 2 };

// The file's spelling of a mapping mode ("ByPolygonVertex", "ByVertex"...), "none" for None.
const char* mappingName(MappingMode mode);

struct LayerElement {
    bool present = false;
    MappingMode mapping = MappingMode::None;
    ReferenceMode reference = ReferenceMode::Direct;
    int stride = 3;              // doubles per direct element: 3 for normals, 2 for UVs
    std::vector<double> direct;  // stride doubles per element
    std::vector<int32_t> index;  // IndexToDirect only

    size_t directCount() const { return stride > 0 ? direct.size() / static_cast<size_t>(stride) : 0; }
};

// One skin cluster as the file gives it: the control points a bone moves, with their weights,
// and the bind matrices (the mesh's and the bone's globals when the skin was bound).
struct SkinCluster {
    std::string name;
    int32_t boneNode = -1;         // the linked Model node; -1 when the cluster names no bone
    std::vector<int32_t> indices;  // control points, each below the mesh's control-point count
    std::vector<double> weights;   // one per index, finite and not negative
    Matrix transform;              // "Transform": the mesh's global at bind
    Matrix transformLink;          // "TransformLink": the bone's global at bind, invertible
    bool hasLink = false;          // false: the file gives no TransformLink; the bone's rest global stands in
};

struct Mesh {
    std::vector<Vec3> controlPoints;
    std::vector<int32_t> polygonVertices;  // control-point number of every polygon vertex
    std::vector<int32_t> polygonStarts;    // first polygon vertex of each polygon, plus the end
    LayerElement normals;                  // the first normal layer element
    LayerElement uvs;                      // the first UV layer element
    bool hasSkin = false;                  // a Skin deformer is attached (its clusters may all be refused)
    std::vector<SkinCluster> clusters;     // the accepted clusters of the first skin

    int polygonCount() const { return polygonStarts.empty() ? 0 : static_cast<int>(polygonStarts.size() - 1); }
    int polygonVertexCount() const { return static_cast<int>(polygonVertices.size()); }
    // Corners of polygon i; 0 when i is out of range.
    int polygonSize(int i) const;
    // Control point of corner j of polygon i; -1 when out of range.
    int polygonVertex(int i, int j) const;
    // UV direct-array element for corner j of polygon i (by-polygon-vertex mapping); -1 when none.
    int textureUVIndex(int i, int j) const;
};

// The transform properties, in the order the evaluator keeps them.
enum TransformProperty : int32_t {
    kTranslation,
    kRotation,
    kScaling,
    kRotationOffset,
    kRotationPivot,
    kScalingOffset,
    kScalingPivot,
    kPreRotation,
    kPostRotation,
    kTransformPropertyCount
};

struct NodeTransform {
    Vec3 values[kTransformPropertyCount] = {{}, {}, {1, 1, 1}, {}, {}, {}, {}, {}, {}};
    int32_t rotationOrder = 0;    // 0 XYZ, 1 XZY, 2 YZX, 3 YXZ, 4 ZXY, 5 ZYX, 6 spheric (as XYZ)
    bool rotationActive = false;  // rotation order, pre- and post-rotation apply only when set
    int32_t inheritType = 0;      // 0 RrSs, 1 RSrs, 2 Rrs
    // Applies to the node's own geometry only, never to its children.
    Vec3 geometricTranslation, geometricRotation, geometricScaling{1, 1, 1};
};

// A curve node bound to one transform property of a node, in one animation stack.
struct Binding {
    int32_t stack = -1;
    int32_t property = 0;
    int32_t curveNode = -1;
    // Set by prepareEvaluation: the value of each component whose curve is missing, empty or
    // constant, and which components have a curve to evaluate (bits 0 to 2).
    bool prepared = false;
    uint8_t varying = 0;
    double fixed[3] = {0, 0, 0};
};

// A surface's look as the file gives it: the diffuse colour (DiffuseColor x DiffuseFactor) and
// the texture connected to it.
struct Material {
    std::string name;
    Vec3 diffuseColor{0.8, 0.8, 0.8};
    int32_t diffuseTexture = -1;  // into Scene::textures; -1 when none
};

// An image file a material reads: where the file was (both paths as written) and, when the file
// embeds it, its bytes (the Video's Content).
struct Texture {
    std::string name;
    std::string fileName;          // absolute as written; the video's when the texture has none
    std::string relativeFileName;  // relative to the model file
    std::vector<uint8_t> content;  // empty when not embedded
};

struct Node {
    int64_t id = 0;
    std::string name;
    std::string typeName;  // the Model's class: "Mesh", "LimbNode", "Null", "Root"...
    bool hasAttribute = false;
    AttributeType attribute = AttributeType::Unknown;
    int32_t mesh = -1;    // index into Scene::meshes when the attribute is a mesh
    int32_t parent = -1;  // -1 only for the root node
    std::vector<int32_t> children;
    NodeTransform transform;
    std::vector<Binding> bindings;
    std::vector<int32_t> materials;  // into Scene::materials, in connection order
    // Set by prepareEvaluation: only translation, rotation and scaling are ever other than
    // identity (no pivots, offsets, pre- or post-rotation, static or animated), so evaluation
    // builds the local transform from those three alone.
    bool plainTransform = false;
};

// Flag bits of a curve key.
constexpr uint32_t kKeyConstant = 0x2, kKeyLinear = 0x4, kKeyCubic = 0x8;
constexpr uint32_t kKeyTangentAuto = 0x100, kKeyTangentTcb = 0x200, kKeyTangentUser = 0x400, kKeyTangentBreak = 0x800;
constexpr uint32_t kKeyConstantNext = 0x100;
constexpr uint32_t kKeyClamp = 0x1000, kKeyTimeIndependent = 0x2000;
constexpr uint32_t kKeyRightWeighted = 0x1000000, kKeyNextLeftWeighted = 0x2000000;

struct CurveKey {
    int64_t time = 0;
    float value = 0;
    uint32_t flags = 0;
    float rightSlope = 0, nextLeftSlope = 0;
    float rightWeight = 1.0f / 3, nextLeftWeight = 1.0f / 3;
};

struct Curve {
    float defaultValue = 0;
    std::vector<CurveKey> keys;  // key times never decrease
    // Every key holds the same value and none is cubic: the curve is that value at any time.
    bool constant = false;
};

struct CurveNode {
    double defaults[3] = {0, 0, 0};
    int32_t curves[3] = {-1, -1, -1};
};

struct TimeSpan {
    int64_t start = 0, stop = 0;
};

struct AnimStack {
    std::string name;
    TimeSpan local, reference;
};

struct TakeInfo {
    std::string name;
    TimeSpan local;
};

struct GlobalSettings {
    int32_t upAxis = 1, upAxisSign = 1, frontAxis = 2, frontAxisSign = 1, coordAxis = 0, coordAxisSign = 1;
    int32_t originalUpAxis = -1;
    double unitScaleFactor = 1.0;  // centimetres per file unit
    int32_t timeMode = 0;
    double customFrameRate = -1.0;
    TimeSpan timelineDefault;  // TimeSpanStart / TimeSpanStop
};

struct Scene {
    std::string name;
    int32_t version = 0;  // 7400 for 7.4.0
    bool binary = false;
    std::vector<Node> nodes;  // nodes[0] is the root node
    std::vector<Mesh> meshes;
    std::vector<Material> materials;
    std::vector<Texture> textures;
    std::vector<Curve> curves;
    std::vector<CurveNode> curveNodes;
    std::vector<AnimStack> stacks;  // in file order
    std::vector<TakeInfo> takes;
    GlobalSettings globalSettings;
    int32_t currentStack = 0;
    // Parts of the file left out with the reason (a corrupt skin cluster); the rest still loads.
    std::vector<std::string> warnings;
};

// Reads a whole document from memory. On failure returns false with a one-line error text.
bool readScene(const uint8_t* data, size_t size, Scene& scene, std::string& error);
// Reads a file (path in UTF-8). "File not found" and read errors come back as the error text.
bool readSceneFile(const std::string& path, Scene& scene, std::string& error);

void versionParts(int32_t version, int& major, int& minor, int& revision);

// First node of that name (the root included), -1 when none.
int findNodeByName(const Scene& scene, const std::string& name);
// Take info of that name: the file's Take, else a stack that states its own LocalStart/LocalStop;
// null when neither exists.
const TakeInfo* findTakeInfo(const Scene& scene, const std::string& name);

// Node transforms. stack < 0 or an out-of-range stack evaluates the rest pose (static properties).
Matrix evaluateGlobal(const Scene& scene, int node, int stack, int64_t time);
// Relative to the parent: evaluateLocal x parent's evaluateGlobal = evaluateGlobal.
Matrix evaluateLocal(const Scene& scene, int node, int stack, int64_t time);
// evaluateGlobal of a node whose parent's evaluateGlobal (same stack and time) is given: one
// step instead of the walk from the root.
Matrix evaluateGlobalBelow(const Scene& scene, int node, int stack, int64_t time, const Matrix& parentGlobal);
// The same, with the node relative to its parent in local (local x parentGlobal = global), found
// without inverting parentGlobal where the node's inherit type allows.
Matrix evaluateGlobalBelow(const Scene& scene, int node, int stack, int64_t time, const Matrix& parentGlobal,
                           Matrix& local);
// The same into global and local, neither of them parentGlobal: for a pass over many nodes.
void evaluateBelow(const Scene& scene, int node, int stack, int64_t time, const Matrix& parentGlobal, Matrix& global,
                   Matrix& local);
Matrix restGlobal(const Scene& scene, int node);
Matrix restLocal(const Scene& scene, int node);
// Sets Node::plainTransform and the prepared values of the bindings of every node, for a faster
// evaluation with the same results. The reader does this; a scene built or changed by hand may
// call it again, or leave the flags clear and take the general evaluation.
void prepareEvaluation(Scene& scene);

// ---------------------------------------------------------------------------------------------
// [SECTION] Importer: the objects the model layer keeps for the whole run
// ---------------------------------------------------------------------------------------------

struct IOSettings {
    std::string name;
};

struct Manager {
    IOSettings* ioSettings = nullptr;
};

// Reused for every file: initialize reads and checks a whole file, importScene hands it over.
struct Importer {
    std::string name;
    std::string errorText;  // why the last initialize failed
    bool initialized = false;
    int32_t version = 0;
    Scene pending;
};

// Reads the file at the UTF-8 path (format -1: detect binary or ASCII). False with errorText set
// when the file cannot be opened or is not a readable FBX 7.x document.
bool initialize(Importer& importer, const std::string& path, int fileFormat, const IOSettings* settings);
// Moves the scene read by the last successful initialize into `scene`; false when there is none.
bool importScene(Importer& importer, Scene& scene);
// Version of the last initialized file: 7, 4, 0 for FBX 7.4.
void fileVersion(const Importer& importer, int& major, int& minor, int& revision);

// One curve at a time (constant extrapolation before the first and after the last key).
double evaluateCurve(const Curve& curve, int64_t time);

}  // namespace fbx
