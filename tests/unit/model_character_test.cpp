// Our character asset: the numbers the game relies on, and the brimvale-fbxinfo report of it.
#include "model/model.h"
#include "platform/platform.h"
#include "test_support.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#endif
#include <array>
#include <cstdio>
#include <filesystem>

namespace {

const std::string kCharacter = std::string(BRIMVALE_FIXTURES) + "/../../assets/Models/chibi_wolf_anim.fbx";

TEST(ModelCharacter, WolfMeetsTheGamesNumbers) {
    auto scene = std::make_unique<fbx::Scene>();
    std::string error;
    ASSERT_TRUE(fbx::readSceneFile(kCharacter, *scene, error)) << error;
    EXPECT_EQ(scene->version, 7400);
    EXPECT_TRUE(scene->binary);
    const std::vector<int> meshes = model::collectMeshes(*scene);
    ASSERT_FALSE(meshes.empty());
    const fbx::Mesh& mesh = scene->meshes[scene->nodes[meshes[0]].mesh];
    EXPECT_LT(mesh.controlPoints.size(), 2000u);
    model::Model m;
    m.mesh = model::extractMesh(mesh);
    EXPECT_EQ(m.mesh.indices.size() % 3, 0u);
    EXPECT_EQ(m.mesh.indices.size(), static_cast<size_t>(mesh.polygonVertexCount()));  // all triangles

    // Drawn at 0.2 and turned from z-up to y-up: 0.6 m tall, the snout (lowest file y) in front (+z).
    float minY = 1e9f, maxZ = -1e9f, minZ = 1e9f;
    for (const auto& p : m.mesh.positions)
        minY = std::min(minY, p.y), maxZ = std::max(maxZ, p.z), minZ = std::min(minZ, p.z);
    EXPECT_NEAR((maxZ - minZ) * 0.2f, 0.6f, 0.02f);
    EXPECT_NEAR(minZ, 0.0f, 0.01f);  // standing on the ground

    m.animation.prepare(std::move(scene));
    ASSERT_TRUE(m.animation.ready);
    EXPECT_GE(m.animation.bones.size(), 12u);
    EXPECT_LE(m.animation.bones.size(), 30u);
    ASSERT_GE(m.animation.clips.size(), 5u);
    const char* order[] = {"0_Fall", "1_Walk", "2_Run", "3_Idle", "4_Jump"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NE(m.animation.clips[i].name.find(order[i]), std::string::npos) << m.animation.clips[i].name;
        EXPECT_GT(m.animation.clips[i].duration, 0.2f);
    }
    // The skeleton overlay (globals at 0.002, no turn) lines up with the turned mesh: hips at
    // 0.95 file units (0.19 m), the tail behind (-z), the head above the hips.
    m.animation.currentClip = 3;
    m.animation.update(0);
    auto at = [&](const wchar_t* name) {
        for (const model::Bone* b : m.animation.bones)
            if (b->name == name)
                return std::array<float, 3>{b->currentTransform.m[12] * 0.002f, b->currentTransform.m[13] * 0.002f,
                                            b->currentTransform.m[14] * 0.002f};
        ADD_FAILURE() << "no bone";
        return std::array<float, 3>{};
    };
    EXPECT_NEAR(at(L"Hips")[1], 0.95f * 0.2f, 0.01f);
    EXPECT_LT(at(L"Tail.3")[2], -0.05f);
    EXPECT_GT(at(L"Head")[1], at(L"Hips")[1]);
    EXPECT_GT(-minY * 0.2f, 0.14f);  // the snout sticks out in front
}

// On Windows the tool is run under Wine and compared with the Linux one by tests/windows/run.sh.
#ifndef _WIN32
struct ToolRun {
    int status = -1;
    std::string out;
};

ToolRun runTool(const std::string& args) {
    ToolRun r;
    FILE* pipe = popen((std::string(BRIMVALE_BUILD_DIR) + "/brimvale-fbxinfo " + args + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) r.out.append(buf, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(FbxInfoTool, ReportsTheCharacterAndFailsOnBadFiles) {
    if (!std::filesystem::exists(std::string(BRIMVALE_BUILD_DIR) + "/brimvale-fbxinfo"))
        GTEST_SKIP() << "tool not built";
    const ToolRun info = runTool(kCharacter);
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.out.rfind("{\"version\": [7, 4, 0], \"format\": \"binary\"", 0), 0u) << info.out.substr(0, 200);
    EXPECT_NE(info.out.find("\"bones\": [{\"name\": \"Hips\", \"parent\": -1}"), std::string::npos);
    EXPECT_EQ(info.out.find("\"pose\""), std::string::npos);

    // The wolf has no material; the test humanoid's two meshes share one with an embedded texture.
    EXPECT_NE(info.out.find("\"uvs\": \"ByPolygonVertex\", \"material\": null}], \"materials\": [], \"model\""),
              std::string::npos)
        << info.out.substr(0, 400);
    const ToolRun hero = runTool(std::string(BRIMVALE_FIXTURES) + "/characters/Models/hero.fbx");
    EXPECT_EQ(hero.status, 0);
    EXPECT_NE(
        hero.out.find(
            "{\"node\": \"Head\", \"controlPoints\": 8, \"polygons\": 12, \"polygonVertices\": 36, \"vertices\": 8, "
            "\"normals\": \"ByPolygonVertex\", \"uvs\": \"ByPolygonVertex\", \"material\": \"HeroSkin\"}"),
        std::string::npos)
        << hero.out.substr(0, 600);
    EXPECT_NE(hero.out.find("\"materials\": [{\"name\": \"HeroSkin\", \"colour\": [0.800000012, 0.800000012, "
                            "0.800000012], \"texture\": {\"file\": \"hero.fbm/hero_bands.png\", \"embedded\": true, "
                            "\"bytes\": 277}}]"),
              std::string::npos)
        << hero.out.substr(0, 600);

    const ToolRun pose = runTool(kCharacter + " --pose 1 0.25");
    EXPECT_EQ(pose.status, 0);
    EXPECT_NE(pose.out.find("\"pose\": [{\"bone\": \"Hips\", \"global\": ["), std::string::npos);

    // A folder or a FIFO where the file should be: a clear failure, neither an abort nor a hang.
    test::TempFile scratch("", "unused");
    const std::string folder = scratch.folder.string() + "/folder.fbx", fifo = scratch.folder.string() + "/fifo.fbx";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Bad {
        std::string args;
        int status;
        const char* text;
    } bad[] = {
        {"/nonexistent.fbx", 1, "File not found"},
        {folder, 1, "Is a directory"},
        {fifo, 1, "Not a regular file"},
        {std::string(BRIMVALE_FIXTURES) + "/fbx/regressions/float-to-integer-overflow.fbx --pose 0 0", 1, ""},
        {kCharacter + " --pose 9 0", 1, "no clip 9"},
        {kCharacter + " --pose", 2, "usage"},
    };
    for (const auto& b : bad) {
        const ToolRun r = runTool(b.args);
        EXPECT_EQ(r.status, b.status) << b.args << ": " << r.out;
        EXPECT_NE(r.out.find(b.text), std::string::npos) << r.out;
    }
}
#endif

}  // namespace
