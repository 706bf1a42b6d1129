// The character's skin: clusters read and checked, influences per vertex, the palette bending a
// hand-built bar to known corners, and weights and bind matrices against assimp's bones.
#include "model/model.h"
#include "platform/platform.h"

#include <assimp/config.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <assimp/Importer.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

namespace {

// The bar has six control points in two quads that share points 1 and 4. Upper alone holds 0 and
// 3, Lower alone holds 2 and 5, and the shared pair is weighted half to each. The tests below edit
// this file's text, so its ids, number lists and line layout are part of what they rely on.
const std::string kBar = std::string(BRIMVALE_FIXTURES) + "/fbx/Models/bent_bar.fbx";

// Reads in binary so that line ends arrive as stored, because the edits below search for text
// containing "\n". A file that cannot be opened yields an empty string, which then fails in the
// caller's search or parse.
std::string readText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Changes the first occurrence only, which is how the edits below reach Upper's cluster when
// Lower's has similar text. If the text is not found, the test is marked failed and the input
// comes back unchanged, so a changed fixture cannot quietly turn a case into a test of the
// unedited bar.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A failed read is reported with the reader's message, but the scene is still returned: a fatal
// assertion cannot be used in a function that returns a value.
std::unique_ptr<fbx::Scene> sceneOf(const std::string& text) {
    auto scene = std::make_unique<fbx::Scene>();
    std::string error;
    EXPECT_TRUE(fbx::readScene(reinterpret_cast<const uint8_t*>(text.data()), text.size(), *scene, error)) << error;
    return scene;
}

// The parts depend on each other by index: skin.vertices runs parallel to mesh.positions, and
// skin.slotBones holds indices into animation.bones. They have to come from the same scene.
struct Loaded {
    model::MeshData mesh;
    model::Animation animation;
    model::SkinData skin;
};

// The first mesh under the root with its skin, as Model::load builds them.
void load(std::unique_ptr<fbx::Scene> scene, Loaded& out, bool splitUvSeams = false) {
    // A fatal assertion in here leaves only this function, not the test that called it. That is
    // why the callers check the size of skin.vertices before they index it.
    const std::vector<int> meshes = model::collectMeshes(*scene);
    ASSERT_FALSE(meshes.empty());
    // Has to come before prepare, which takes the scene over; after the move the local pointer is
    // null.
    out.mesh = model::extractMesh(scene->meshes[scene->nodes[meshes[0]].mesh], splitUvSeams);
    out.animation.prepare(std::move(scene));
    ASSERT_TRUE(out.animation.scene);
    // Reads the scene through its new owner. The node index found before the move still applies,
    // and the skin needs the bones that prepare has made.
    out.skin = model::buildSkin(*out.animation.scene, meshes[0], out.mesh, out.animation);
}

// What the vertex shader does with one vertex.
core::Float3 skinned(const Loaded& l, size_t v) {
    core::Float3 sum;
    // Always starts from the unbent position, so calling this again after a new palette does not
    // add one pose to another.
    const core::Float3 p = l.mesh.positions[v];
    for (int k = 0; k < model::kInfluencesPerVertex; ++k) {
        // A vertex stores palette slots, not bone indices; the way from a slot to its bone is
        // skin.slotBones.
        const core::Matrix& m = l.skin.palette[l.skin.vertices[v].slots[k]];
        const float w = l.skin.vertices[v].weights[k];
        // The point is a row vector, so the translation sits in m[12] to m[14]. The weights are
        // expected to sum to 1, and there is no division afterwards: a wrong sum shows up as a
        // vertex pulled towards the origin or pushed away from it.
        sum.x += w * (p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12]);
        sum.y += w * (p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13]);
        sum.z += w * (p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]);
    }
    return sum;
}

// Every skinned vertex where the file puts it.
void expectVerticesInPlace(const Loaded& l) {
    // Uses the palette as it stands, so computeSkinPalette must have run after the last change to
    // a bone.
    for (size_t v = 0; v < l.mesh.positions.size(); ++v) {
        const core::Float3 p = skinned(l, v);
        EXPECT_NEAR(p.x, l.mesh.positions[v].x, 1e-5) << v;
        EXPECT_NEAR(p.y, l.mesh.positions[v].y, 1e-5) << v;
        EXPECT_NEAR(p.z, l.mesh.positions[v].z, 1e-5) << v;
    }
}

// Returns null when no bone has the name. Some callers use the result without a check, so they
// depend on the fixture keeping its bone names.
model::Bone* boneNamed(model::Animation& a, const std::wstring& name) {
    for (model::Bone* b : a.bones)
        if (b->name == name) return b;
    return nullptr;
}

TEST(ModelSkin, BentBarCornersLandWhereTheBonesPutThem) {
    Loaded bar;
    load(sceneOf(readText(kBar)), bar);
    ASSERT_EQ(bar.skin.vertices.size(), 6u) << platform::toUtf8(bar.skin.unskinnedReason);
    // At the bind pose every vertex stays where the file puts it.
    model::computeSkinPalette(bar.skin, bar.animation);
    expectVerticesInPlace(bar);
    // Lower turned 90 degrees about z at its joint: its end swings up, the middle follows by half.
    model::Bone* lower = boneNamed(bar.animation, L"Lower");
    // Fatal because the pointer is written through a few lines below.
    ASSERT_NE(lower, nullptr);
    // As after an update: every bone in model space.
    bar.animation.time = 0;
    boneNamed(bar.animation, L"Upper")->currentTransform = core::translation(0, 0, 5);
    // With row vectors the left matrix acts first: the bone turns about its own joint and is then
    // moved to (1, 0, 5). In the other order the joint itself would swing about the origin and
    // land at (0, 1, 5).
    lower->currentTransform = core::multiply(core::rotationZ(core::kPi / 2), core::translation(1, 0, 5));
    model::computeSkinPalette(bar.skin, bar.animation);
    // Worked from the joint at (1, 0, 0). Vertex 2 rests at (2, 0, 0), one unit along x from the
    // joint, and turns to (1, 1, 0). Vertex 4 rests at (1, 1, 0): Upper leaves it there, Lower
    // takes it to (0, 0, 0), and half of each gives (0.5, 0.5, 0).
    const core::Float3 expected[6] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 0}, {0, 1, 0}};
    for (size_t v = 0; v < 6; ++v) {
        const core::Float3 p = skinned(bar, v);
        EXPECT_NEAR(p.x, expected[v].x, 1e-5) << v;
        EXPECT_NEAR(p.y, expected[v].y, 1e-5) << v;
        EXPECT_NEAR(p.z, expected[v].z, 1e-5) << v;
    }
}

// The bar with its two quads on separate UV islands: the middle corners (control points 1 and
// 4) are split in two, and both copies follow the bones of their control point.
TEST(ModelSkin, VerticesSplitAtAUvSeamFollowTheirControlPointsBones) {
    // Eight UVs for eight polygon corners, each used once. Control point 1 gets u 0.5 in the first
    // quad and 0.6 in the second, and so does control point 4; this difference is what forces the
    // split.
    const std::string uvs =
        "\t\tLayerElementUV: 0 {\n\t\t\tMappingInformationType: \"ByPolygonVertex\"\n"
        "\t\t\tReferenceInformationType: \"IndexToDirect\"\n"
        "\t\t\tUV: *16 {\n\t\t\t\ta: 0,0,0.5,0,0.5,1,0,1,0.6,0,1,0,1,1,0.6,1\n\t\t\t}\n"
        "\t\t\tUVIndex: *8 {\n\t\t\t\ta: 0,1,2,3,4,5,6,7\n\t\t\t}\n\t\t}\n";
    // The last corner of an FBX polygon is stored as -index - 1, so -4 ends the first quad at
    // control point 3 and -5 ends the second at 4. The UV layer goes right behind this list to
    // stay inside the geometry's block.
    const std::string text =
        replaced(readText(kBar), "a: 0,1,4,-4,1,2,5,-5\n\t\t}\n", "a: 0,1,4,-4,1,2,5,-5\n\t\t}\n" + uvs);
    Loaded whole, split;
    // The text is parsed twice because load takes its scene over; the two results differ only in
    // the seam flag.
    load(sceneOf(text), whole);
    load(sceneOf(text), split, true);
    ASSERT_EQ(whole.skin.vertices.size(), 6u) << platform::toUtf8(whole.skin.unskinnedReason);
    // One vertex per polygon corner, in corner order: 0, 1, 4, 3 from the first quad, then 1, 2,
    // 5, 4 from the second. Control points 1 and 4 therefore appear twice.
    ASSERT_EQ(split.mesh.controlPoints, (std::vector<uint32_t>{0, 1, 4, 3, 1, 2, 5, 4}));
    ASSERT_EQ(split.skin.vertices.size(), 8u) << platform::toUtf8(split.skin.unskinnedReason);
    // Slot numbers can be compared between the two skins only if both give the slots to the same
    // bones in the same order.
    EXPECT_EQ(split.skin.slotBones, whole.skin.slotBones);
    for (size_t v = 0; v < 8; ++v) {
        const model::VertexInfluences &a = split.skin.vertices[v],
                                      &b = whole.skin.vertices[split.mesh.controlPoints[v]];
        for (int k = 0; k < model::kInfluencesPerVertex; ++k) {
            // Compared exactly: both copies must carry the very influences of their control point,
            // with no rounding between them.
            EXPECT_EQ(a.slots[k], b.slots[k]) << v;
            EXPECT_EQ(a.weights[k], b.weights[k]) << v;
        }
    }
    // Bent as above, both copies of a middle corner land at the same place.
    for (Loaded* l : {&whole, &split}) {
        l->animation.time = 0;
        boneNamed(l->animation, L"Upper")->currentTransform = core::translation(0, 0, 5);
        boneNamed(l->animation, L"Lower")->currentTransform =
            core::multiply(core::rotationZ(core::kPi / 2), core::translation(1, 0, 5));
        // The palette does not follow the bones by itself; it has to be computed again after the
        // transforms are set and before skinned reads it.
        model::computeSkinPalette(l->skin, l->animation);
    }
    for (size_t v = 0; v < 8; ++v) {
        // The two meshes number their vertices differently, so vertex v of the split mesh is
        // matched through its control point. Split vertices 1 and 4 are both held against whole
        // vertex 1.
        const core::Float3 p = skinned(split, v), q = skinned(whole, split.mesh.controlPoints[v]);
        EXPECT_NEAR(p.x, q.x, 1e-5) << v;
        EXPECT_NEAR(p.y, q.y, 1e-5) << v;
        EXPECT_NEAR(p.z, q.z, 1e-5) << v;
    }
}

TEST(ModelSkin, CorruptClustersAreRefusedOneByOne) {
    const std::string bar = readText(kBar);
    const struct {
        const char* what;
        // Each edit breaks one rule and leaves the rest well formed. For the disagreeing counts,
        // the declared length and the list both shrink to three, so the array is valid in itself
        // and only its match with the four indexes fails. The reason is a part of the expected
        // warning, not all of it.
        std::string from, to, reason;
    } cases[] = {
        {"negative weight", "a: 1,1,0.5,0.5", "a: 1,1,0.5,-0.5", "negative"},
        {"index past the control points", "a: 0,3,1,4\n", "a: 0,3,1,40\n", "outside the 6 control points"},
        {"negative index", "a: 0,3,1,4\n", "a: 0,-3,1,4\n", "outside"},
        {"counts disagree", "Weights: *4 {\n\t\t\ta: 1,1,0.5,0.5", "Weights: *3 {\n\t\t\ta: 1,1,0.5",
         "4 indexes but 3 weights"},
        {"short bind matrix", "Transform: *16 {\n\t\t\ta: 1,0,0,0,0,1,0,0,0,0,1,0,0,0,5,1",
         "Transform: *3 {\n\t\t\ta: 1,0,0", "not 16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto scene = sceneOf(replaced(bar, c.from, c.to));
        // Fatal, since the next lines index the first warning. Exactly one warning also shows that
        // the edit did not upset Lower's cluster.
        ASSERT_EQ(scene->warnings.size(), 1u);
        EXPECT_NE(scene->warnings[0].find("Skin cluster 'Upper' refused: "), std::string::npos) << scene->warnings[0];
        EXPECT_NE(scene->warnings[0].find(c.reason), std::string::npos) << scene->warnings[0];
        // The refused cluster is removed from the list rather than kept empty, so Lower moves up
        // to position 0.
        ASSERT_EQ(scene->meshes[0].clusters.size(), 1u);
        EXPECT_EQ(scene->meshes[0].clusters[0].name, "Lower");
        // The other bone still moves its vertices; the refused one's follow the mesh's node.
        Loaded l;
        // The scene is given away here, so the checks on its warnings and clusters have to stand
        // above this line.
        load(std::move(scene), l);
        ASSERT_EQ(l.skin.vertices.size(), 6u);
        // A slot bone of -1 stands for the mesh's own node. Vertex 0 shows it clearly because
        // Upper was the only bone that held it.
        EXPECT_EQ(l.skin.slotBones[l.skin.vertices[0].slots[0]], -1);
    }
}

// Numbers every check passes but which once made every vertex collapse or fly off: the weights'
// sum overflowing, bind matrices that cannot be inverted in float, no bind matrix at all.
TEST(ModelSkin, ExtremeWeightsAndBindMatricesKeepTheBarInPlace) {
    const std::string bar = readText(kBar);
    // The last row places Upper at (0, 0, 5). The whole block is spelled out so that the search
    // finds Upper's matrix, and so that the last case can remove it entirely.
    const std::string upperLink = "TransformLink: *16 {\n\t\t\ta: 1,0,0,0,0,1,0,0,0,0,1,0,0,0,5,1\n\t\t}";
    auto link = [&](const std::string& values) {
        return replaced(bar, upperLink, "TransformLink: *16 {\n\t\t\ta: " + values + "\n\t\t}");
    };
    const std::string refused = "Skin cluster 'Upper' refused: TransformLink cannot be inverted";
    const struct {
        const char* what;
        // An empty warning means that the cluster must be accepted in silence. 1e308 is a valid
        // double, but two of them exceed the largest one (about 1.8e308), so a plain sum becomes
        // infinite and dividing by it gives zero weights. 1e300 and 1e-300 lie outside float's
        // range at either end. In the rank-two matrix the third row is the sum of the first two,
        // so its determinant is 0.
        std::string text, warning;
    } cases[] = {
        {"weights whose sum overflows",
         replaced(replaced(bar, "a: 1,1,0.5,0.5", "a: 1,1,1e308,1e308"), "a: 0.5,0.5,1,1", "a: 1e308,1e308,1,1"), ""},
        {"zero TransformLink", link("0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"), refused},
        {"huge TransformLink", link("1e300,0,0,0,0,1e300,0,0,0,0,1e300,0,0,0,5,1"), refused},
        {"tiny TransformLink", link("1e-300,0,0,0,0,1e-300,0,0,0,0,1e-300,0,0,0,5,1"), refused},
        {"rank-two TransformLink", link("1,0,0,0,0,1,0,0,1,1,0,0,0,0,5,1"), refused},
        {"no TransformLink", replaced(bar, upperLink, ""), ""},
    };
    // Kept in a lambda so that a fatal assertion ends only the case at hand and the loop goes on
    // to the next one.
    auto check = [](const auto& c) {
        auto scene = sceneOf(c.text);
        EXPECT_EQ(scene->warnings.size(), c.warning.empty() ? 0u : 1u);
        // The count above is checked without stopping, so an empty list has to be ruled out before
        // its first entry is read.
        if (!c.warning.empty() && !scene->warnings.empty()) {
            // rfind with position 0 can match only at the start, so this tests that the warning
            // begins with the expected text.
            EXPECT_EQ(scene->warnings[0].rfind(c.warning, 0), 0u) << scene->warnings[0];
        }
        Loaded l;
        load(std::move(scene), l);
        ASSERT_EQ(l.skin.vertices.size(), 6u) << platform::toUtf8(l.skin.unskinnedReason);
        // Posed at rest, every vertex stays where the file puts it.
        l.animation.time = 0;
        // The bones' rest places: Upper at the mesh's depth of 5, Lower one unit along x from it.
        // In this pose the bar must not bend, whichever matrix the case has spoiled or removed.
        boneNamed(l.animation, L"Upper")->currentTransform = core::translation(0, 0, 5);
        boneNamed(l.animation, L"Lower")->currentTransform = core::translation(1, 0, 5);
        model::computeSkinPalette(l.skin, l.animation);
        expectVerticesInPlace(l);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        check(c);
    }
}

TEST(ModelSkin, WithoutUsableSkinTheMeshStaysUnskinnedWithAReason) {
    const std::string bar = readText(kBar);
    const struct {
        const char* what;
        // Both cases cut connections and leave the objects in the file. The first detaches the
        // skin from the geometry; the second keeps skin and clusters but takes the bone away from
        // both clusters.
        std::string text, reason;
    } cases[] = {
        {"no skin", replaced(bar, "C: \"OO\",500,300", ""), "the mesh has no skin"},
        {"clusters name no bone", replaced(replaced(bar, "C: \"OO\",11,501", ""), "C: \"OO\",12,502", ""),
         "no skin cluster names a bone of the skeleton"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded l;
        load(sceneOf(c.text), l);
        // An empty vertex list is how a mesh is marked as unskinned. The reason is compared in
        // full, so rewording the message means changing it here too.
        EXPECT_TRUE(l.skin.vertices.empty());
        EXPECT_EQ(platform::toUtf8(l.skin.unskinnedReason), c.reason);
    }
}

TEST(ModelSkin, KeepsTheFourLargestInfluencesRenormalised) {
    // Six clusters of the same two bones on vertex 2: weights 0.1 .. 0.6.
    std::string bar = readText(kBar);
    // Objects and connections belong in different sections of the file, so they are collected
    // apart and inserted at two places.
    std::string objects, links;
    for (int k = 0; k < 6; ++k) {
        const int id = 600 + k;
        objects += "\tDeformer: " + std::to_string(id) + ", \"SubDeformer::Extra" + std::to_string(k) +
                   "\", \"Cluster\" {\n\t\tIndexes: *1 {\n\t\t\ta: 2\n\t\t}\n\t\tWeights: *1 {\n\t\t\ta: 0." +
                   std::to_string(k + 1) + "\n\t\t}\n\t}\n";
        // Two links per cluster: to the skin 500, and from a bone to the cluster. k % 2 alternates
        // between the bones 11 and 12, so the clusters with weights 0.2, 0.4 and 0.6 share a bone
        // with the weight of 1 that vertex 2 already has.
        links += "\tC: \"OO\"," + std::to_string(id) + ",500\n\tC: \"OO\"," + std::to_string(11 + k % 2) + "," +
                 std::to_string(id) + "\n";
    }
    // The text searched for is put back at the end of the insertion, so the skin's own entry stays
    // intact behind the new clusters.
    bar = replaced(bar, "\tDeformer: 500,", objects + "\tDeformer: 500,");
    bar = replaced(bar, "\tC: \"OO\",10,0\n", "\tC: \"OO\",10,0\n" + links);
    // Vertex 2 is also Lower's with weight 1: the four kept are 1, 0.6, 0.5, 0.4.
    Loaded l;
    load(sceneOf(bar), l);
    ASSERT_EQ(l.skin.vertices.size(), 6u);
    const model::VertexInfluences& v = l.skin.vertices[2];
    // The sum is 2.5, so the kept weights become 0.4, 0.24, 0.2 and 0.16, largest first.
    // Influences of the same bone stay separate: merged by bone, only two would remain.
    const float sum = 1 + 0.6f + 0.5f + 0.4f;
    const float expected[4] = {1 / sum, 0.6f / sum, 0.5f / sum, 0.4f / sum};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(v.weights[k], expected[k], 1e-6) << k;
}

// A mesh of `bones` vertices, vertex k weighted to bone k alone; bone 0 is the root of the others.
std::string fanOfBones(int bones) {
    std::ostringstream vertices, polygons, objects, links;
    for (int k = 0; k < bones; ++k) {
        // Vertex k lies at (k, k % 2, 0). The zigzag in y gives each triangle an area.
        vertices << (k ? "," : "") << k << "," << k % 2 << ",0";
        // Triangle k joins vertices k, k + 1 and k + 2, the last stored as -(k + 2) - 1: for k = 0
        // this writes 0,1,-3. The condition stops at bones - 2 triangles, the number used for the
        // array's length below.
        if (k + 2 < bones) polygons << (k ? "," : "") << k << "," << k + 1 << "," << -k - 3;
        // Bones are numbered from 1000 and clusters from 5000, so the two ranges stay apart for up
        // to 4000 bones.
        objects << "\tModel: " << 1000 + k << ", \"Model::B" << k << "\", \"LimbNode\" {\n\t}\n"
                << "\tDeformer: " << 5000 + k << ", \"SubDeformer::B" << k
                << "\", \"Cluster\" {\n\t\tIndexes: *1 {\n\t\t\ta: " << k
                << "\n\t\t}\n\t\tWeights: *1 {\n\t\t\ta: 1\n\t\t}\n\t}\n";
        // Three links per bone: to its parent (the scene root 0 for bone 0, otherwise bone 0 with
        // id 1000), from its cluster to the skin, and from the bone to its cluster.
        links << "\tC: \"OO\"," << 1000 + k << "," << (k ? 1000 : 0) << "\n\tC: \"OO\"," << 5000 + k
              << ",500\n\tC: \"OO\"," << 1000 + k << "," << 5000 + k << "\n";
    }
    std::ostringstream file;
    // The declared lengths must agree with the lists built above: three coordinates per vertex and
    // three indexes per triangle. With 300 bones that is 900 and 894. At least three bones are
    // needed for one triangle.
    file << "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
         << "Objects:  {\n\tGeometry: 300, \"Geometry::Fan\", \"Mesh\" {\n\t\tVertices: *" << 3 * bones
         << " {\n\t\t\ta: " << vertices.str() << "\n\t\t}\n\t\tPolygonVertexIndex: *" << 3 * (bones - 2)
         << " {\n\t\t\ta: " << polygons.str() << "\n\t\t}\n\t}\n\tModel: 10, \"Model::Fan\", \"Mesh\" {\n\t}\n"
         << "\tDeformer: 500, \"Deformer::FanSkin\", \"Skin\" {\n\t}\n"
         << objects.str() << "}\nConnections:  {\n\tC: \"OO\",10,0\n\tC: \"OO\",300,10\n\tC: \"OO\",500,300\n"
         << links.str() << "}\n";
    return file.str();
}

// Every vertex keeps its own bone's slot up to the palette's size; one bone more than it holds
// (with the slot for the mesh's own node) leaves the mesh unskinned.
TEST(ModelSkin, EveryBoneOfThePaletteKeepsItsSlot) {
    const int limit = static_cast<int>(graphics::kMaxPaletteBones);
    // 300 is more than an 8-bit slot number could tell apart. limit - 1 is the most that fits,
    // because one slot goes to the mesh's own node; limit is the first count that does not.
    for (int bones : {300, limit - 1, limit}) {
        SCOPED_TRACE(bones);
        Loaded l;
        load(sceneOf(fanOfBones(bones)), l);
        // The skeleton itself has no such limit: all bones are read even when the skin is then
        // turned down.
        ASSERT_EQ(l.animation.bones.size(), static_cast<size_t>(bones));
        if (bones == limit) {
            EXPECT_TRUE(l.skin.vertices.empty());
            EXPECT_EQ(platform::toUtf8(l.skin.unskinnedReason),
                      "the skin uses " + std::to_string(limit) + " bones, more than " + std::to_string(limit - 1));
            continue;
        }
        ASSERT_EQ(l.skin.vertices.size(), static_cast<size_t>(bones));
        // One slot per bone and one for the mesh's node.
        EXPECT_EQ(l.skin.palette.size(), static_cast<size_t>(bones + 1));
        // Mismatches are counted and checked once, so a fault in the slots gives one failure
        // instead of one per bone.
        int wrong = 0;
        for (int k = 0; k < bones; ++k) {
            const int slot = l.skin.vertices[k].slots[0];
            // Looked up by name, so the test does not assume that the skeleton lists its bones in
            // the order of the file.
            wrong += l.skin.slotBones[slot] != boneNamed(l.animation, L"B" + std::to_wstring(k))->index;
        }
        EXPECT_EQ(wrong, 0);
    }
}

// assimp: offset matrix = inverse(bone's global at bind) x mesh's global, column vectors.
TEST(ModelSkin, WeightsAndBindMatricesMatchAssimp) {
    using Key = std::tuple<long, long, long, long>;
    std::vector<std::string> files = {std::string(BRIMVALE_BUILD_DIR) + "/Models/chibi_wolf_anim.fbx"};
    // These files are compared only where assimp's sample models are installed; elsewhere the test
    // runs on the built model alone.
    for (const char* name : {"animation_with_skeleton.fbx", "huesitos.fbx"})
        if (std::filesystem::exists(std::string("/usr/share/assimp/models/FBX/") + name))
            files.push_back(std::string("/usr/share/assimp/models/FBX/") + name);
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        Assimp::Importer importer;
        // Otherwise assimp splits a node's transform over extra pivot nodes, and its hierarchy no
        // longer matches the file's.
        importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
        // Flags of 0 ask for no post-processing, so vertices and weights stay as imported. The
        // importer owns the scene it returns and must outlive each use of ref.
        const aiScene* ref = importer.ReadFile(path, 0);
        ASSERT_NE(ref, nullptr) << importer.GetErrorString();
        auto scene = std::make_unique<fbx::Scene>();
        std::string error;
        ASSERT_TRUE(fbx::readSceneFile(path, *scene, error)) << error;
        Loaded l;
        // Loaded without splitting at seams, so a position's index is its control point's index.
        // The loop over the clusters below depends on this.
        load(std::move(scene), l);
        ASSERT_FALSE(l.skin.vertices.empty()) << platform::toUtf8(l.skin.unskinnedReason);
        // Per bone: its bind matrix and its (position, weight) pairs; assimp splits vertices per corner.
        std::map<std::string, aiMatrix4x4> theirOffsets;
        // Sets, because assimp repeats a control point for each corner that uses it; the equal
        // entries fall together and the two sides can be compared.
        std::map<std::string, std::set<Key>> theirs, mine;
        // Rounding to whole numbers lets nearly equal floats compare as equal: positions count in
        // thousandths, weights in ten-thousandths, so a weight of 0.33333 becomes 3333.
        auto key = [](float x, float y, float z, float w) {
            return Key{std::lround(x * 1e3), std::lround(y * 1e3), std::lround(z * 1e3), std::lround(w * 1e4)};
        };
        for (unsigned m = 0; m < ref->mNumMeshes; ++m)
            for (unsigned b = 0; b < ref->mMeshes[m]->mNumBones; ++b) {
                const aiBone* bone = ref->mMeshes[m]->mBones[b];
                theirOffsets[bone->mName.C_Str()] = bone->mOffsetMatrix;
                for (unsigned w = 0; w < bone->mNumWeights; ++w) {
                    const aiVector3D& p = ref->mMeshes[m]->mVertices[bone->mWeights[w].mVertexId];
                    theirs[bone->mName.C_Str()].insert(key(p.x, p.y, p.z, bone->mWeights[w].mWeight));
                }
            }
        // Taken from the clusters as read, before the cut to the largest influences per vertex, so
        // vertices with more bones than a vertex can hold still match.
        for (const fbx::SkinCluster& c : l.animation.scene->meshes[0].clusters)
            for (size_t i = 0; i < c.indices.size(); ++i) {
                const core::Float3 p = l.mesh.positions[c.indices[i]];
                if (c.weights[i] > 0)
                    mine[l.animation.scene->nodes[c.boneNode].name].insert(key(p.x, p.y, p.z, float(c.weights[i])));
            }
        EXPECT_EQ(mine, theirs);
        size_t compared = 0;
        for (size_t s = 0; s < l.skin.slotBones.size(); ++s) {
            if (l.skin.slotBones[s] < 0) continue;
            const std::string name = platform::toUtf8(l.animation.bones[l.skin.slotBones[s]]->name);
            const auto it = theirOffsets.find(name);
            if (it == theirOffsets.end()) continue;  // a bone without weights: assimp has no aiBone
            // aiMatrix4x4 stores its 16 floats row by row from a1 on, so it can be read as an
            // array.
            const float* t = &it->second.a1;
            const core::Matrix& ours = l.skin.slotBind[s];
            // The tolerance grows with the largest entry of the matrix: 1e-4 if none is above 1,
            // but 0.025 if one is 250, where float rounding is coarser.
            float scale = 1;
            for (float v : ours.m) scale = std::max(scale, std::fabs(v));
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) EXPECT_NEAR(ours.m[4 * r + c], t[4 * c + r], 1e-4 * scale) << name;
            ++compared;
        }
        // The loop skips slots without a partner, so this count is what proves that each of
        // assimp's bones was really compared.
        EXPECT_EQ(compared, theirOffsets.size());
    }
}

}  // namespace

namespace {

// The rig's prefix, the number and the letter case do not matter: "Rig|3_IDLE" answers to "Idle".
// The rest must match whole, so "Jumping" is not "Jump" and the fallback 99 comes back.
TEST(ModelLocomotion, ClipsAreFoundByNameWithTheFixedNumbersAsFallback) {
    model::Animation a;
    for (const char* name : {"WolfRig|0_Fall", "WolfRig|1_Walk", "run", "Rig|3_IDLE", "Jumping"})
        a.clips.push_back({name, 1});
    const struct {
        const char* name;
        unsigned int expected;
    } cases[] = {{"Fall", 0}, {"Walk", 1}, {"Run", 2}, {"Idle", 3}, {"Jump", 99}};
    for (const auto& c : cases) EXPECT_EQ(model::findClip(a, c.name, 99), c.expected) << c.name;
}

// Halfway through a fade, Hips' height is the mean of both clips' and Spine has turned half of
// Walk's angle (quaternion blend of the rest pose and Walk's rotation).
TEST(ModelLocomotion, CrossFadeBlendsRotationsAndTranslations) {
    auto s = std::make_unique<fbx::Scene>();
    std::string error;
    ASSERT_TRUE(fbx::readSceneFile(std::string(BRIMVALE_FIXTURES) + "/fbx/Models/skeleton.fbx", *s, error)) << error;
    model::Animation a;
    a.prepare(std::move(s));
    const unsigned int walk = model::findClip(a, "Walk", 99), still = model::findClip(a, "Still", 99);
    // The fallback 99 lies past the end of the clip list, so this check also catches a clip that
    // was not found.
    ASSERT_LT(walk, a.clips.size());
    a.crossFade(still, 0.2);
    // The second argument scales the clip's time but not the fade's. With 0, Still stays at its
    // start; in the later step 0.1 x 10 puts Walk at 1.0 s while the fade advances by 0.1 of its
    // 0.2 s.
    a.updateBlended(0.05, 0, true);
    a.crossFade(walk, 0.2);
    a.updateBlended(0.1, 10, true);  // Walk at 1.0 s, the fade at half
    // fadeClip is the clip being left, not the one being entered.
    ASSERT_EQ(a.fadeClip, static_cast<int>(still));
    const model::Bone* hips = boneNamed(a, L"Hips");
    const model::Bone* spine = boneNamed(a, L"Spine");
    ASSERT_TRUE(hips && spine);
    const core::Matrix stillHips = a.evaluateBoneAt(hips->index, still, 0),
                       walkHips = a.evaluateBoneAt(hips->index, walk, 1.0);
    EXPECT_NEAR(hips->currentTransform.m[13], (stillHips.m[13] + walkHips.m[13]) / 2, 1e-4);
    auto rotation = [](const core::Matrix& m) {
        core::Float3 scale, translation;
        core::Vector4 q;
        EXPECT_TRUE(core::decompose(m, scale, q, translation));
        return q;
    };
    // The angle between two rotations.
    auto between = [](core::Vector4 p, core::Vector4 q) {
        // q and -q are the same rotation, hence the absolute value. Rounding can lift the dot
        // product just above 1, where acos gives NaN, hence the upper bound.
        return 2 * std::acos(std::min(1.0f, std::fabs(p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w)));
    };
    const float walkAngle = between(rotation(a.evaluateBoneAt(spine->index, walk, 1.0)), core::Vector4{0, 0, 0, 1});
    // Guards the next check: if Walk hardly turned Spine, half the angle and the whole angle would
    // both pass.
    EXPECT_GT(walkAngle, 0.3f);
    // Both transforms are in model space, so the angle between Spine and Hips is Spine's own turn;
    // what it inherits from Hips cancels out.
    EXPECT_NEAR(between(rotation(spine->currentTransform), rotation(hips->currentTransform)), walkAngle / 2, 1e-3);
    // After the fade only Walk is left.
    a.updateBlended(0.2, 1, true);
    EXPECT_EQ(a.fadeClip, -1);
}

// Once the first step has run, a clip change keeps the storage it had: no allocation in a steady
// frame, the first fade of a run included.
TEST(ModelLocomotion, TheFirstFadeReusesTheStorageOfTheFirstStep) {
    auto s = std::make_unique<fbx::Scene>();
    std::string error;
    ASSERT_TRUE(fbx::readSceneFile(std::string(BRIMVALE_FIXTURES) + "/fbx/Models/skeleton.fbx", *s, error)) << error;
    model::Animation a;
    a.prepare(std::move(s));
    const unsigned int walk = model::findClip(a, "Walk", 99), still = model::findClip(a, "Still", 99);
    ASSERT_LT(walk, a.clips.size());
    a.crossFade(still, 0.2);
    a.updateBlended(0.05, 1, true);
    // A vector that allocates anew moves its data, so equal addresses before and after show that
    // the storage was kept.
    const void* held[] = {a.fadePose.data(), a.lastLocal.data(), a.poseLocal.data(), a.poseGlobal.data()};
    a.crossFade(walk, 0.2);
    a.updateBlended(0.05, 1, true);
    // Without a fade in progress the fade's storage would not be used, and the comparison below
    // would prove nothing.
    ASSERT_EQ(a.fadeClip, static_cast<int>(still));
    const void* after[] = {a.fadePose.data(), a.lastLocal.data(), a.poseLocal.data(), a.poseGlobal.data()};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(held[i], after[i]) << i;
}

// The pose pass's storage is made with the bones: the first step of a run allocates nothing either.
TEST(ModelLocomotion, TheFirstStepUsesTheStorageMadeWithTheBones) {
    auto s = std::make_unique<fbx::Scene>();
    std::string error;
    ASSERT_TRUE(fbx::readSceneFile(std::string(BRIMVALE_FIXTURES) + "/fbx/Models/skeleton.fbx", *s, error)) << error;
    model::Animation a;
    a.prepare(std::move(s));
    ASSERT_FALSE(a.bones.empty());
    // The pose storage must already have its full size here, before any step has run.
    ASSERT_EQ(a.poseLocal.size(), a.bones.size());
    const void* held[] = {a.poseLocal.data(), a.poseGlobal.data(), a.poseKnown.data()};
    a.update(0.05);
    const void* after[] = {a.poseLocal.data(), a.poseGlobal.data(), a.poseKnown.data()};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(held[i], after[i]) << i;
}

}  // namespace

namespace {

// The test characters against assimp: meshes (at any depth), their vertices' bones, the skeleton
// and the clip files' clips.
TEST(ModelCharacters, CountsMatchAssimp) {
    const std::string folder = std::string(BRIMVALE_FIXTURES) + "/characters/Models/";
    // The bone counts are fixed numbers, since assimp lists only bones that carry weights and so
    // cannot supply the size of the whole skeleton.
    const struct {
        const char* name;
        size_t bones;
    } files[] = {{"hero.fbx", 67}, {"hero_zup_m.fbx", 67}, {"chain.fbx", 160}, {"anim_walk.fbx", 67}};
    for (const auto& [name, bones] : files) {
        SCOPED_TRACE(name);
        Assimp::Importer importer;
        importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
        const aiScene* ref = importer.ReadFile(folder + name, 0);
        ASSERT_NE(ref, nullptr) << importer.GetErrorString();
        auto scene = std::make_unique<fbx::Scene>();
        std::string error;
        ASSERT_TRUE(fbx::readSceneFile(folder + name, *scene, error)) << error;
        const std::vector<int> meshes = model::collectAllMeshes(*scene);
        ASSERT_EQ(meshes.size(), ref->mNumMeshes);
        std::set<std::string> weighted;
        for (unsigned m = 0; m < ref->mNumMeshes; ++m)
            for (unsigned b = 0; b < ref->mMeshes[m]->mNumBones; ++b)
                weighted.insert(ref->mMeshes[m]->mBones[b]->mName.C_Str());
        model::Animation a;
        std::vector<model::MeshData> data;
        // Extracted before prepare takes the scene over, and in the order of the node list, so
        // that data[m] belongs to meshNodes[m] when the skins are built.
        for (int node : meshes) data.push_back(model::extractMesh(scene->meshes[scene->nodes[node].mesh], true));
        const std::vector<int> meshNodes = meshes;
        a.prepare(std::move(scene));
        ASSERT_TRUE(a.ready);
        EXPECT_EQ(a.bones.size(), bones);
        EXPECT_EQ(a.clips.size(), ref->mNumAnimations);
        // Bounded by both counts, because a mismatch above is reported without stopping the test.
        for (size_t c = 0; c < a.clips.size() && c < ref->mNumAnimations; ++c) {
            const aiAnimation* anim = ref->mAnimations[c];
            // assimp gives durations in ticks, ours are in seconds: 45 ticks at 30 a second are
            // 1.5 s.
            EXPECT_NEAR(a.clips[c].duration, anim->mDuration / anim->mTicksPerSecond, 1e-3);
        }
        std::set<std::string> ours;
        for (size_t m = 0; m < meshNodes.size(); ++m) {
            const model::SkinData skin = model::buildSkin(*a.scene, meshNodes[m], data[m], a);
            EXPECT_FALSE(skin.vertices.empty()) << platform::toUtf8(skin.unskinnedReason);
            // Negative slots stand for the mesh's own node and have no bone to name.
            for (int bone : skin.slotBones)
                if (bone >= 0) ours.insert(platform::toUtf8(a.bones[bone]->name));
        }
        // Names are gathered over all meshes of the file on both sides, so it does not matter
        // which mesh uses a bone, only that the same bones are used.
        EXPECT_EQ(ours, weighted);
    }
}

}  // namespace
