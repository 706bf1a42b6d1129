// Model import: the log lines of a load, the mesh arrays extractMesh makes, the model's state.
#include "console/console.h"
#include "core/console_output.h"
#include "core/paths.h"
#include "core/settings.h"
#include "model/model.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Checks how a model file becomes a loaded model, in two groups. The fixture's tests call load()
// or loadPlayerModel() on files in the Models folder below core::baseFolder, then compare the
// model's arrays and the last console line. The tests after them skip files: they wrap geometry
// text in a small FBX document, parse it and pass the mesh to extractMesh. The console, the base
// folder and the settings are globals, so SetUp renews the first two before each test, while a
// test that changes core::settings has to put it back itself.
class ModelImport : public ::testing::Test {
protected:
    // A fresh console output means that lastLine() can't return a line left by an earlier test.
    // The base folder is the one above Models, and a test that needs another folder replaces it
    // after this has run.
    void SetUp() override {
        console::devConsole = console::DevConsole{};
        core::consoleOutput = core::ConsoleOutput{};
        core::baseFolder = platform::fromUtf8(std::string(BRIMVALE_FIXTURES) + "/fbx");
        model::loadStartingFiles();
    }
    void TearDown() override { core::baseFolder.clear(); }
    // Returns an empty string when nothing has been logged, since back() on an empty container is
    // undefined. A load that logs nothing therefore fails the comparison instead of crashing the
    // test.
    static std::wstring lastLine() {
        const auto& lines = core::consoleOutput.outputLines;
        return lines.empty() ? L"" : lines.back();
    }
};

TEST_F(ModelImport, LoadsTheFirstRootMeshAndLogsTheVersion) {
    model::Model m;
    m.load({0.2f, 0.2f, 0.2f}, L"triangle.fbx");
    // The success line names the file without its extension, while the failure lines tested
    // further down keep it, as in 'skeleton.fbx'.
    EXPECT_EQ(lastLine(), L"&#05Loaded FBX scene from file 'triangle' (FBX v7.4.0)");
    EXPECT_EQ(m.scale.x, 0.2f);
    // The triangle's corners keep the order of the file's polygon, which starts at control point
    // 2; they are not sorted.
    ASSERT_EQ(m.mesh.indices, (std::vector<uint32_t>{2, 0, 1}));
    ASSERT_EQ(m.mesh.positions.size(), 3u);
    EXPECT_EQ(m.mesh.positions[2].y, 1.0f);
    // Normals by polygon vertex still come from the direct array at the control-point number.
    ASSERT_EQ(m.mesh.normals.size(), 3u);
    EXPECT_EQ(m.mesh.normals[2].z, 1.0f);
    EXPECT_EQ(m.mesh.normals[0].x, 1.0f);
    // UV (0.25, 0.75) is stored as (0.75, 0.75); point 0 got UV 1 (0.5, 0.5).
    ASSERT_EQ(m.mesh.uvs.size(), 3u);
    EXPECT_FLOAT_EQ(m.mesh.uvs[2].x, 0.75f);
    EXPECT_FLOAT_EQ(m.mesh.uvs[2].y, 0.75f);
    EXPECT_FLOAT_EQ(m.mesh.uvs[0].x, 0.5f);
    // Loading stops at the plain arrays: the vertex array and the sums for smoothed normals are
    // still unbuilt. The last test gets the vertex array by calling getVertexArray itself.
    EXPECT_FALSE(m.mesh.vertexArray);
    EXPECT_TRUE(m.mesh.normalContributions.empty());
    EXPECT_FALSE(m.animation.ready);  // no skeleton: no clips
    EXPECT_TRUE(m.animation.clips.empty());
}

// What the scene start calls: our character from Models/ beside the executable.
TEST_F(ModelImport, PlayerModelIsTheCharacter) {
    core::baseFolder = platform::fromUtf8(std::string(BRIMVALE_FIXTURES) + "/../../assets");
    model::Model m;
    model::loadPlayerModel(m);
    EXPECT_EQ(lastLine(), L"&#05Loaded FBX scene from file 'chibi_wolf_anim' (FBX v7.4.0)");
    EXPECT_EQ(m.scale.y, 0.2f);
    EXPECT_FALSE(m.mesh.positions.empty());
    EXPECT_GE(m.animation.clips.size(), 5u);
}

// The wolf's UVs have seams: drawn as our model it keeps a vertex per control point; chosen by
// [game] Model it is split at its seams, mesh and skin alike.
TEST_F(ModelImport, AChosenCharacterIsSplitAtItsUvSeams) {
    core::baseFolder = platform::fromUtf8(std::string(BRIMVALE_FIXTURES) + "/../../assets");
    // Both loads need this on, because the test compares skin vertices as well as mesh vertices.
    // SetUp doesn't reset core::settings, so the flag and the model name are put back right after
    // the loads, before a check can end the test.
    core::settings.skinnedCharacter = true;
    model::Model ours, chosen;
    model::loadPlayerModel(ours);
    // An empty name gives our own model, as in the load above; a name sends the same function down
    // the path for a chosen character. Using the same wolf file for both leaves the splitting as
    // the difference to measure.
    core::settings.model = L"chibi_wolf_anim.fbx";
    model::loadPlayerModel(chosen, 1.0f);
    core::settings.model.clear();
    core::settings.skinnedCharacter = false;
    EXPECT_EQ(ours.mesh.positions.size(), 700u);
    EXPECT_TRUE(ours.mesh.controlPoints.empty());
    EXPECT_EQ(ours.skin.vertices.size(), 700u);
    // The seams add 400 vertices to the 700 control points. controlPoints holds one entry per
    // split vertex, and the skin must grow with the mesh, or the added vertices would have no
    // weights.
    EXPECT_EQ(chosen.mesh.positions.size(), 1100u);
    EXPECT_EQ(chosen.mesh.controlPoints.size(), 1100u);
    EXPECT_EQ(chosen.skin.vertices.size(), 1100u);
    // Splitting only renumbers triangle corners. It adds and drops no triangle, so the index count
    // stays the same.
    EXPECT_EQ(chosen.mesh.indices.size(), ours.mesh.indices.size());
}

TEST_F(ModelImport, FailuresAreLoggedInColourThreeAndLeaveTheModelEmpty) {
    struct Case {
        const wchar_t* file;
        const wchar_t* line;
    } cases[] = {
        {L"", L"&#03Could not open FBX scene from null path!"},
        {L"missing.fbx", L"&#03Call to FbxImporter::Initialize() failed! error: File not found: "},
        {L"skeleton.fbx", L"&#03FBX scene 'skeleton.fbx' has no mesh under its root node!"},
    };
    // The expected text is searched for inside the line, not compared with the whole of it,
    // because the "File not found: " message goes on after the part given here. The clips must be
    // empty even for skeleton.fbx, whose scene does hold clips: a load that fails for want of a
    // mesh keeps no animation either.
    for (const auto& c : cases) {
        model::Model m;
        m.load({1, 1, 1}, c.file);
        EXPECT_NE(lastLine().find(c.line), std::wstring::npos) << lastLine();
        EXPECT_TRUE(m.mesh.positions.empty());
        EXPECT_TRUE(m.animation.clips.empty());
    }
}

// Every mesh at any depth: the first is the model's mesh, the others are placed relative to it
// by their nodes at rest. Without everyMesh only the first under the root counts.
TEST_F(ModelImport, EveryMeshAtAnyDepthWithItsPlacement) {
    std::ifstream in(std::string(BRIMVALE_FIXTURES) + "/fbx/Models/bent_bar.fbx", std::ios::binary);
    std::string bar{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A hat below the Lower bone, 3 above it: at (1, 3, 5), the bar's node at (0, 0, 5).
    const std::string hat =
        "\tGeometry: 301, \"Geometry::Hat\", \"Mesh\" {\n\t\tVertices: *9 {\n\t\t\ta: "
        "0,0,0,1,0,0,0,1,0\n\t\t}\n\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n\t}\n"
        "\tModel: 13, \"Model::Hat\", \"Mesh\" {\n\t\tProperties70:  {\n\t\t\tP: \"Lcl "
        "Translation\", \"Lcl Translation\", \"\", \"A\",0,3,0\n\t\t}\n\t}\n";
    // The hat's geometry and node go in front of the first deformer, among the file's other
    // objects. Its last polygon index, -3, is the bitwise complement of 2 and marks the end of the
    // triangle 0, 1, 2.
    bar.insert(bar.find("\tDeformer: 500,"), hat);
    // Each connection names the child first and the parent second: node 13 hangs below node 12,
    // the Lower bone, and geometry 301 belongs to node 13. Without these two lines the hat would
    // be in the file but not in the node tree.
    bar.insert(bar.find("\tC: \"OO\",10,0\n"), "\tC: \"OO\",13,12\n\tC: \"OO\",301,13\n");
    // The process id keeps test processes that run at the same time out of each other's folders.
    const std::filesystem::path base =
        std::filesystem::temp_directory_path() / ("brimvale-meshes-" + std::to_string(getpid()));
    std::filesystem::create_directories(base / "Models");
    std::ofstream(base / "Models" / "hat.fbx", std::ios::binary) << bar;
    core::baseFolder = base.wstring();
    model::Model m;
    m.load({1, 1, 1}, L"hat.fbx", true);
    model::Model first;
    first.load({1, 1, 1}, L"hat.fbx");
    core::baseFolder = platform::fromUtf8(std::string(BRIMVALE_FIXTURES) + "/fbx");
    model::Model nested;
    nested.load({1, 1, 1}, L"skeleton.fbx", true);  // its only mesh hangs below a bone, none under the root
    // The folder goes before the checks, since the models are already in memory and a failing
    // ASSERT would leave the test early.
    std::filesystem::remove_all(base);

    EXPECT_EQ(m.meshName, L"Bar");
    EXPECT_EQ(m.mesh.positions.size(), 6u);
    ASSERT_EQ(m.extraMeshes.size(), 1u);
    EXPECT_EQ(m.extraMeshes[0].name, L"Hat");
    EXPECT_EQ(m.extraMeshes[0].mesh.positions.size(), 3u);
    // The placement is relative to the first mesh's node, not to the scene: the hat at (1, 3, 5)
    // less the bar at (0, 0, 5) gives (1, 3, 0). Elements 12 to 14 of the matrix hold the
    // translation.
    const core::Matrix& placement = m.extraMeshes[0].placement;
    EXPECT_NEAR(placement.m[12], 1, 1e-6);
    EXPECT_NEAR(placement.m[13], 3, 1e-6);
    EXPECT_NEAR(placement.m[14], 0, 1e-6);
    EXPECT_TRUE(first.extraMeshes.empty());
    EXPECT_EQ(first.mesh.positions.size(), 6u);
    EXPECT_EQ(nested.meshName, L"Body");
    EXPECT_EQ(nested.mesh.positions.size(), 3u);
}

TEST_F(ModelImport, AFolderOrFifoInPlaceOfTheModelFailsTheLoad) {
    const std::filesystem::path base =
        std::filesystem::temp_directory_path() / ("brimvale-models-" + std::to_string(getpid()));
    // The last part of this path is itself a folder, so it has the name of a model file but can't
    // be read as one.
    std::filesystem::create_directories(base / "Models" / "folder.fbx");
    std::vector<const wchar_t*> files = {L"folder.fbx"};
#ifndef _WIN32  // Windows file systems have no FIFOs
    // Opening a FIFO to read normally waits for a writer, and none ever comes here. A load that
    // simply opened the path would hang the test instead of failing it.
    ASSERT_EQ(mkfifo((base / "Models" / "fifo.fbx").c_str(), 0600), 0);
    files.push_back(L"fifo.fbx");
#endif
    core::baseFolder = base.wstring();
    for (const wchar_t* file : files) {
        model::Model m;
        m.load({1, 1, 1}, file);
        // "Cannot read" sets these apart from a missing path, which gives "File not found" after
        // the same prefix.
        EXPECT_NE(lastLine().find(L"&#03Call to FbxImporter::Initialize() failed! error: Cannot read "),
                  std::wstring::npos)
            << lastLine();
        EXPECT_TRUE(m.mesh.positions.empty());
    }
    std::filesystem::remove_all(base);
}

// A skinned character whose bone has a bind matrix of zeros: that bone's cluster is left out with
// a warning in the log, and the character is still skinned (its vertices follow the mesh node).
TEST_F(ModelImport, RefusedSkinClustersAreLoggedAndTheCharacterStays) {
    std::ifstream in(std::string(BRIMVALE_FIXTURES) + "/fbx/Models/bent_bar.fbx", std::ios::binary);
    std::string bar{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string link = "a: 1,0,0,0,0,1,0,0,0,0,1,0,0,0,5,1\n\t\t}\n\t}";
    // The search is anchored on TransformLink because the same sixteen numbers may also stand in
    // another matrix of the file. The replacement then starts looking from this position.
    const size_t at = bar.find("TransformLink: *16 {\n\t\t\t" + link);
    ASSERT_NE(at, std::string::npos);
    // Sixteen zeros keep the array's declared length of 16 true, so the file still parses. Only
    // the matrix is unusable: its determinant is 0 and it has no inverse.
    bar.replace(bar.find(link, at), link.size(), "a: 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n\t\t}\n\t}");
    const std::filesystem::path base =
        std::filesystem::temp_directory_path() / ("brimvale-skin-" + std::to_string(getpid()));
    std::filesystem::create_directories(base / "Models");
    std::ofstream(base / "Models" / "bar.fbx", std::ios::binary) << bar;
    core::baseFolder = base.wstring();
    core::settings.skinnedCharacter = true;
    model::Model m;
    m.load({1, 1, 1}, L"bar.fbx");
    core::settings.skinnedCharacter = false;
    std::filesystem::remove_all(base);
    EXPECT_NE(lastLine().find(L"&#03Skin cluster 'Upper' refused: TransformLink cannot be inverted within float range"),
              std::wstring::npos)
        << lastLine();
    // Six skin vertices match the bar's six positions, so refusing one cluster drops no vertex.
    ASSERT_EQ(m.skin.vertices.size(), 6u) << platform::toUtf8(m.skin.unskinnedReason);
    EXPECT_EQ(m.skin.slotBones.size(), 2u);  // Lower and the mesh node's own slot
}

TEST_F(ModelImport, ReleasedImporterFailsLoadsInsteadOfCrashing) {
    model::releaseImporter();
    model::Model m;
    m.load({1, 1, 1}, L"triangle.fbx");
    // The file is the one that loads in the first test, so the empty mesh comes from the released
    // importer alone.
    EXPECT_TRUE(m.mesh.positions.empty());
    EXPECT_NE(lastLine().find(L"failed!"), std::wstring::npos);
}

// ---------------------------------------------------------------------------------------------

model::MeshData meshFrom(const std::string& geometry, bool splitUvSeams = false) {
    const std::string text =
        "; FBX 7.4.0 project file\nObjects: {\n Geometry: 1, \"Geometry::G\", \"Mesh\" {\n" + geometry + " }\n}\n";
    fbx::Scene s;
    std::string error;
    EXPECT_TRUE(fbx::readScene(reinterpret_cast<const uint8_t*>(text.data()), text.size(), s, error)) << error;
    if (s.meshes.empty()) return {};
    return model::extractMesh(s.meshes[0], splitUvSeams);
}

// The closing corner is stored as its bitwise complement: -4 stands for control point 3, which
// makes one polygon of 0, 1, 2, 3.
const std::string kQuad =
    "  Vertices: *12 { a: 0,0,0, 1,0,0, 1,1,0, 0,1,0 }\n  PolygonVertexIndex: *4 { a: 0,1,2,-4 }\n";

// The array lengths are fixed, so uv must hold four pairs and index four numbers. A null index
// leaves UVIndex out, as direct layers need.
std::string uvLayer(const char* mapping, const char* reference, const char* uv, const char* index = nullptr) {
    std::string s = std::string("  LayerElementUV: 0 {\n   MappingInformationType: \"") + mapping +
                    "\"\n   ReferenceInformationType: \"" + reference + "\"\n   UV: *8 { a: " + uv + " }\n";
    if (index) s += std::string("   UVIndex: *4 { a: ") + index + " }\n";
    return s + "  }\n";
}

TEST(ModelExtract, MeshShapesAndLayers) {
    // The fan starts from the polygon's first corner: 0, 1, 2 and then 0, 2, 3.
    const std::vector<uint32_t> kQuadTriangles = {0, 1, 2, 0, 2, 3};
    struct Case {
        const char* what;
        std::string geometry;
        std::vector<uint32_t> indices = {};
        size_t positions = 0, normals = 0, uvs = 0;
        float uv1x = 0;  // u of control point 1 after the flip, when there are UVs
    } cases[] = {
        {.what = "quad is fan-triangulated", .geometry = kQuad, .indices = kQuadTriangles, .positions = 4},
        {.what = "UVs direct by control point",
         .geometry = kQuad + uvLayer("ByVertice", "Direct", "0,0, 0.25,0, 0,0, 0,0"),
         .indices = kQuadTriangles,
         .positions = 4,
         .uvs = 4,
         .uv1x = 0.75f},
        {.what = "UVs index-to-direct by control point",
         .geometry = kQuad + uvLayer("ByVertice", "IndexToDirect", "0,0, 0.25,0, 0.5,0, 0,0", "2,2,2,2"),
         .indices = kQuadTriangles,
         .positions = 4,
         .uvs = 4,
         .uv1x = 0.5f},
        {.what = "UVs by polygon mapping are not read",
         .geometry = kQuad + uvLayer("ByPolygon", "Direct", "0,0, 0.25,0, 0,0, 0,0"),
         .indices = kQuadTriangles,
         .positions = 4},
        {.what = "UV index out of range gives no UV",
         .geometry = kQuad + uvLayer("ByPolygonVertex", "IndexToDirect", "0,0, 0,0, 0,0, 0,0", "9,9,9,9"),
         .indices = kQuadTriangles,
         .positions = 4},
        {.what = "a line makes no triangle, the triangle stays",
         .geometry = "  Vertices: *12 { a: 0,0,0, 1,0,0, 1,1,0, 0,1,0 }\n  PolygonVertexIndex: *5 { a: 0,-2,1,2,-4 }\n",
         .indices = {1, 2, 3},
         .positions = 4},
        {.what = "no polygons", .geometry = "  Vertices: *3 { a: 0,0,0 }\n"},
        {.what = "points beyond the polygon-vertex count",
         .geometry =
             "  Vertices: *18 { a: 0,0,0, 0,0,0, 0,0,0, 0,0,0, 1,0,0, 0,1,0 }\n  PolygonVertexIndex: *3 { a: 5,4,-4 }\n"
             "  LayerElementNormal: 0 {\n   MappingInformationType: \"ByPolygonVertex\"\n"
             "   ReferenceInformationType: \"Direct\"\n   Normals: *9 { a: 0,0,1, 0,0,1, 0,0,1 }\n  }\n",
         .indices = {5, 4, 3},
         .positions = 6,
         .normals = 0},  // the normals' direct array has no element 3, 4 or 5
    };
    for (const auto& c : cases) {
        const model::MeshData m = meshFrom(c.geometry);
        EXPECT_EQ(m.indices, c.indices) << c.what;
        EXPECT_EQ(m.positions.size(), c.positions) << c.what;
        EXPECT_EQ(m.normals.size(), c.normals) << c.what;
        EXPECT_EQ(m.uvs.size(), c.uvs) << c.what;
        if (c.uvs) {
            // Point 1 shows which UV was picked. In the indexed case its index is 2, so u is 1 -
            // 0.5 = 0.5; reading the array directly at 1 would give 1 - 0.25 = 0.75.
            EXPECT_FLOAT_EQ(m.uvs[1].x, c.uv1x) << c.what;
        }
        for (uint32_t i : m.indices) EXPECT_LT(i, m.positions.size()) << c.what;
    }
}

// Two quads sharing the edge of control points 1 and 4, the second bent up out of the plane.
const std::string kStrip =
    "  Vertices: *18 { a: 0,0,0, 1,0,0, 2,0,1, 0,1,0, 1,1,0, 2,1,1 }\n"
    "  PolygonVertexIndex: *8 { a: 0,1,4,-4, 1,2,5,-5 }\n";

// Builds a UV layer with one entry per polygon corner. Each array's length is its number of commas
// plus one, so "0,0, 0.5,0" is declared as 4 values, and a list must not end in a comma. An empty
// index leaves UVIndex out.
std::string cornerUvs(const char* reference, const std::string& uv, const std::string& index = "") {
    auto array = [](const char* name, const std::string& values) {
        const auto count = std::count(values.begin(), values.end(), ',') + 1;
        return std::string("   ") + name + ": *" + std::to_string(count) + " { a: " + values + " }\n";
    };
    std::string s = std::string(
                        "  LayerElementUV: 0 {\n   MappingInformationType: \"ByPolygonVertex\"\n"
                        "   ReferenceInformationType: \"") +
                    reference + "\"\n" + array("UV", uv);
    if (!index.empty()) s += array("UVIndex", index);
    return s + "  }\n";
}

// The strip's UVs with the shared edge on a seam: each quad its own island.
const std::string kSeamedStrip =
    kStrip + cornerUvs("IndexToDirect", "0,0, 0.5,0, 0.5,1, 0,1, 0.6,0, 1,0, 1,1, 0.6,1", "0,1,2,3, 4,5,6,7");

TEST(ModelExtract, UvSeamsSplitVerticesWhenAsked) {
    struct Case {
        const char* what;
        std::string geometry;
        bool split = true;
        std::vector<uint32_t> indices, controlPoints = {};
        size_t uvs = 0;
    } cases[] = {
        {.what = "a seam without splitting: one vertex per control point",
         .geometry = kSeamedStrip,
         .split = false,
         .indices = {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4},
         .uvs = 6},
        {.what = "a seam splits its control points, once per side",
         .geometry = kSeamedStrip,
         .indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7},
         .controlPoints = {0, 1, 4, 3, 1, 2, 5, 4},
         .uvs = 8},
        {.what = "indexed UVs shared across the edge",
         .geometry = kStrip + cornerUvs("IndexToDirect", "0,0, 0.5,0, 0.5,1, 0,1, 1,0, 1,1", "0,1,2,3, 1,4,5,2"),
         .indices = {0, 1, 2, 0, 2, 3, 1, 4, 5, 1, 5, 2},
         .controlPoints = {0, 1, 4, 3, 2, 5},
         .uvs = 6},
        {.what = "direct UVs repeated per corner",
         .geometry = kStrip + cornerUvs("Direct", "0,0, 0.5,0, 0.5,1, 0,1, 0.5,0, 1,0, 1,1, 0.5,1"),
         .indices = {0, 1, 2, 0, 2, 3, 1, 4, 5, 1, 5, 2},
         .controlPoints = {0, 1, 4, 3, 2, 5},
         .uvs = 6},
        {.what = "no UVs: one vertex per used control point",
         .geometry = kStrip,
         .indices = {0, 1, 2, 0, 2, 3, 1, 4, 5, 1, 5, 2},
         .controlPoints = {0, 1, 4, 3, 2, 5}},
        {.what = "unused control points are left out",
         .geometry = "  Vertices: *18 { a: 0,0,0, 0,0,0, 0,0,0, 0,0,0, 1,0,0, 0,1,0 }\n"
                     "  PolygonVertexIndex: *3 { a: 5,4,-4 }\n",
         .indices = {0, 1, 2},
         .controlPoints = {5, 4, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const model::MeshData m = meshFrom(c.geometry, c.split);
        EXPECT_EQ(m.indices, c.indices);
        // Split vertices are numbered in the order the corners first meet them. With shared UVs,
        // the second quad's corners at points 1 and 4 reuse vertices 1 and 2, and only points 2
        // and 5 add new ones. The direct case has eight separate UV pairs yet gives the same six
        // vertices, so corners are matched by UV value and not by array position.
        EXPECT_EQ(m.controlPoints, c.controlPoints);
        EXPECT_EQ(m.uvs.size(), c.uvs);
        // An unsplit mesh has no controlPoints list and keeps the strip's six points. A split one
        // has a position per list entry, which is three in the case with unused points.
        EXPECT_EQ(m.positions.size(), c.controlPoints.empty() ? 6 : c.controlPoints.size());
    }

    // Each side of the seam keeps its own UVs (u flipped as everywhere); both copies of a control
    // point sit where it is.
    const model::MeshData m = meshFrom(kSeamedStrip, true);
    ASSERT_EQ(m.positions.size(), 8u);
    ASSERT_EQ(m.uvs.size(), 8u);
    // u is one minus the file's value and v is unchanged. Vertices 1 and 4 are both control point
    // 1, but file values 0.5 and 0.6 give them u 0.5 and 0.4.
    const float u[8] = {1, 0.5f, 0.5f, 1, 0.4f, 0, 0, 0.4f}, v[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(m.uvs[i].x, u[i]) << i;
        EXPECT_FLOAT_EQ(m.uvs[i].y, v[i]) << i;
    }
    EXPECT_EQ(m.positions[1].x, 1.0f);
    EXPECT_EQ(m.positions[4].x, 1.0f);
    EXPECT_EQ(m.positions[2].y, 1.0f);
    EXPECT_EQ(m.positions[7].y, 1.0f);
}

// The split copies of a control point are lit as one: the normal smoothed over every triangle
// at the point, the same as without the split.
TEST(ModelExtract, SplitVerticesShareTheirControlPointsNormal) {
    model::MeshData whole = meshFrom(kSeamedStrip), split = meshFrom(kSeamedStrip, true);
    const graphics::MeshVertex* one = model::getVertexArray(whole);
    const graphics::MeshVertex* two = model::getVertexArray(split);
    ASSERT_EQ(split.controlPoints.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        // In the unsplit mesh a vertex's number is its control point's number, so controlPoints
        // finds the partner: split vertex 7 is compared with vertex 4.
        const graphics::Float3 a = two[i].normal, b = one[split.controlPoints[i]].normal;
        EXPECT_NEAR(a.x, b.x, 1e-6f) << i;
        EXPECT_NEAR(a.y, b.y, 1e-6f) << i;
        EXPECT_NEAR(a.z, b.z, 1e-6f) << i;
    }
    // On the bend the normal leans between the two quads' normals.
    EXPECT_GT(two[1].normal.z, 0.8f);
    // The flat quad's normal is (0, 0, 1) and the bent one's about (-0.71, 0, 0.71). The flat
    // normal alone would fail this check with x at 0, and the bent one alone would fail the check
    // on z.
    EXPECT_LT(two[1].normal.x, -0.2f);
}

}  // namespace
