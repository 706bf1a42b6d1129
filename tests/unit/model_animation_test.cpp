// Skeleton, clips and playback over the hand-written skeleton fixture.
#include "core/paths.h"
#include "model/model.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::unique_ptr<fbx::Scene> skeletonScene() {
    auto s = std::make_unique<fbx::Scene>();
    std::string error;
    EXPECT_TRUE(fbx::readSceneFile(std::string(BRIMVALE_FIXTURES) + "/fbx/Models/skeleton.fbx", *s, error)) << error;
    s->name = "skeleton";
    return s;
}

std::vector<std::wstring> boneNames(const model::Animation& a) {
    std::vector<std::wstring> names;
    for (const model::Bone* b : a.bones) names.push_back(b->name);
    return names;
}

TEST(ModelSkeleton, BonesClipsAndTheCacheName) {
    const std::string folder = std::string(BRIMVALE_FIXTURES) + "/fbx";
    core::baseFolder = platform::fromUtf8(folder);
    model::Animation a;
    a.prepare(skeletonScene());
    ASSERT_TRUE(a.ready);
    // Two roots; the first root's whole subtree (with the mesh node below Spine) comes first.
    ASSERT_EQ(a.roots.size(), 2u);
    EXPECT_EQ(boneNames(a), (std::vector<std::wstring>{L"Hips", L"Spine", L"Body", L"Tail"}));
    EXPECT_EQ(a.bones[2]->parent, a.bones[1]);
    EXPECT_EQ(a.boneMatrices[3], &a.bones[3]->currentTransform);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.bones[i]->index, i);
    // A root's bind transform is global, a child's relative to its parent.
    EXPECT_FLOAT_EQ(a.bones[0]->bindTransform.m[13], 1.0f);
    EXPECT_FLOAT_EQ(a.bones[1]->bindTransform.m[13], 0.5f);
    EXPECT_FLOAT_EQ(a.bones[3]->bindTransform.m[14], -1.0f);
    // Walk spans 0 to 2.5 s, Still 1 s to 1 s (one second), NoSpan the timeline's 3 s.
    ASSERT_EQ(a.clips.size(), 3u);
    EXPECT_EQ(a.clips[0].name, "Walk");
    EXPECT_FLOAT_EQ(a.clips[0].duration, 2.5f);
    EXPECT_FLOAT_EQ(a.clips[1].duration, 1.0f);
    EXPECT_FLOAT_EQ(a.clips[2].duration, 3.0f);
    EXPECT_EQ(a.time, -1.0);
    // The cache hooks touch no file.
    EXPECT_EQ(model::animationCachePath(L"skeleton.animcache"),
              platform::fromUtf8(folder) + L"/Models/skeleton.animcache");
    EXPECT_FALSE(std::filesystem::exists(folder + "/Models/skeleton.animcache"));
    EXPECT_FALSE(model::readAnimationCache(L"skeleton.animcache"));
    core::baseFolder.clear();
}

// Names repeat in real files: a bone finds the first node of its name, a stack the first take.
TEST(ModelSkeleton, RepeatedNamesResolveToTheFirst) {
    auto s = std::make_unique<fbx::Scene>();
    auto addNode = [&](const char* name, bool skeleton) {
        fbx::Node n;
        n.name = name;
        n.parent = 0;
        n.hasAttribute = skeleton;
        n.attribute = skeleton ? fbx::AttributeType::Skeleton : fbx::AttributeType::Unknown;
        s->nodes[0].children.push_back(static_cast<int32_t>(s->nodes.size()));
        s->nodes.push_back(n);
    };
    s->nodes.resize(1);
    addNode("Arm", false);  // node 1: found for the bone named Arm
    addNode("Arm", true);   // node 2: the bone itself
    addNode("Leg", true);   // node 3
    const int64_t second = fbx::kTicksPerSecond;
    s->takes = {{"Run", {0, 2 * second}}, {"Run", {0, 5 * second}}};
    s->stacks = {{"Run", {}, {}}, {"Idle", {}, {}}};
    s->globalSettings.timelineDefault = {0, 4 * second};
    model::Animation a;
    a.prepare(std::move(s));
    ASSERT_EQ(a.bones.size(), 2u);
    EXPECT_EQ(a.bones[0]->node, 1);
    EXPECT_EQ(a.bones[1]->node, 3);
    ASSERT_EQ(a.clips.size(), 2u);
    EXPECT_FLOAT_EQ(a.clips[0].duration, 2.0f);
    EXPECT_FLOAT_EQ(a.clips[1].duration, 4.0f);
    EXPECT_EQ(a.scene->currentStack, 1);
}

TEST(ModelSkeleton, SceneWithoutSkeletonGivesNoClips) {
    auto s = std::make_unique<fbx::Scene>();
    std::string error;
    ASSERT_TRUE(fbx::readSceneFile(std::string(BRIMVALE_FIXTURES) + "/fbx/Models/triangle.fbx", *s, error));
    model::Animation a;
    a.prepare(std::move(s));
    EXPECT_FALSE(a.ready);
    EXPECT_TRUE(a.bones.empty());
    EXPECT_TRUE(a.clips.empty());
}

// ---------------------------------------------------------------------------------------------

TEST(ModelPlayback, PlayPositionAdvancesTwiceAsFastAndLoops) {
    struct Case {
        const char* what;
        float duration;
        double start;
        std::vector<double> steps;
        double expected;
    } cases[] = {
        {"six frames of 0.1 s", 1.0f, 0.0, {0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, 0.2},
        {"one long frame loops several times", 1.0f, 0.0, {3.3}, 0.6},
        {"first update clamps -1 to 0", 1.0f, -1.0, {0.1}, 0.0},
        {"a huge frame does not spin", 1.0f, 0.0, {1e12}, 0.0},
    };
    for (const auto& c : cases) {
        model::Animation a;
        a.prepare(skeletonScene());
        a.clips = {{"c", c.duration}};
        a.time = c.start;
        for (double dt : c.steps) a.update(dt);
        EXPECT_NEAR(a.time, c.expected, 1e-9) << c.what;
    }
}

TEST(ModelPlayback, SwitchingClipsKeepsThePositionAndWrapsByTheNewDuration) {
    model::Animation a;
    a.prepare(skeletonScene());
    a.clips = {{"long", 2.0f}, {"short", 1.0f}};
    a.time = 1.5;
    a.currentClip = 1;
    a.update(0.1);
    EXPECT_NEAR(a.time, 0.7, 1e-9);
}

TEST(ModelPlayback, BonesArePosedFromTheSceneParentsFirst) {
    model::Animation a;
    a.prepare(skeletonScene());
    a.currentClip = 1;  // Still: the rest pose
    a.time = 0;
    a.update(0);
    // Spine: its local offset (0, 0.5, 0) on the root Hips at (0, 1, 0).
    EXPECT_FLOAT_EQ(a.bones[1]->currentTransform.m[13], 1.5f);
    // Walk at 0.5 s: the Hips' cubic height curve gives 1.875, Spine rides on it.
    a.currentClip = 0;
    a.time = 0;
    a.update(0.25);
    EXPECT_NEAR(a.bones[0]->currentTransform.m[13], 1.875f, 1e-5);
    EXPECT_NEAR(a.bones[1]->currentTransform.m[13], 1.875f + 0.5f, 1e-5);
    // Spine turns 0 to 90 degrees about x over 2.5 s: 18 degrees at 0.5 s.
    EXPECT_NEAR(a.bones[1]->currentTransform.m[5], std::cos(18 * 3.14159265358979 / 180), 1e-6);
}

TEST(ModelPlayback, MissingClipSkipsAndMissingNodeKeepsItsBindPose) {
    model::Animation a;
    a.prepare(skeletonScene());
    a.currentClip = 7;
    a.time = 0.3;
    a.bones[0]->currentTransform.m[12] = 42;
    a.update(0.1);
    EXPECT_EQ(a.time, 0.3);
    EXPECT_EQ(a.bones[0]->currentTransform.m[12], 42);

    a.currentClip = 0;
    a.bones[3]->node = -1;
    a.update(0.1);
    EXPECT_FLOAT_EQ(a.evaluateBone(3).m[14], -1.0f);
    EXPECT_FLOAT_EQ(a.bones[3]->currentTransform.m[14], -1.0f);
}

}  // namespace

namespace {

std::string skeletonText() {
    std::ifstream in(std::string(BRIMVALE_FIXTURES) + "/fbx/Models/skeleton.fbx", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::unique_ptr<fbx::Scene> sceneOfText(const std::string& text) {
    auto s = std::make_unique<fbx::Scene>();
    std::string error;
    EXPECT_TRUE(fbx::readScene(reinterpret_cast<const uint8_t*>(text.data()), text.size(), *s, error)) << error;
    return s;
}

std::string replacedOnce(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A clip file binds its curves to the model's bones by name, with namespace prefixes as part of
// the name; bones on one side only are counted and keep their bind pose. Played in place, a root
// bone keeps its horizontal bind position, its height still animated.
TEST(ModelClipFiles, CurvesBindByNameAndRootTravelIsRemoved) {
    model::Animation a;
    a.prepare(skeletonScene());
    ASSERT_EQ(a.clips.size(), 3u);
    // The clip file: Tail under another name, and the Hips curve moving it along x instead of y.
    std::string text = replacedOnce(skeletonText(), "\"Model::Tail\"", "\"Model::mixamorig:Tail\"");
    text = replacedOnce(text, "C: \"OP\",431,421, \"d|Y\"", "C: \"OP\",431,421, \"d|X\"");
    int missingInFile = -1, missingInModel = -1;
    a.addClipFile(sceneOfText(text), "walk_in_x.fbx", missingInFile, missingInModel);
    EXPECT_EQ(missingInFile, 1);   // Tail
    EXPECT_EQ(missingInModel, 1);  // mixamorig:Tail
    ASSERT_EQ(a.clips.size(), 6u);
    EXPECT_EQ(a.clips[3].name, a.clips[0].name);
    EXPECT_EQ(a.clips[3].file, 0);
    EXPECT_EQ(a.clips[3].fileName, "walk_in_x.fbx");
    EXPECT_FLOAT_EQ(a.clips[3].duration, a.clips[0].duration);

    const int spine = 1, hips = 0, tail = 3;
    for (double t : {0.5, 1.25, 2.0}) {
        SCOPED_TRACE(t);
        const core::Matrix own = a.evaluateBoneAt(spine, 0, t), joined = a.evaluateBoneAt(spine, 3, t);
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(joined.m[k], own.m[k], 1e-5) << k;
        const core::Matrix tailPose = a.evaluateBoneAt(tail, 3, t);
        for (int k = 0; k < 16; ++k) EXPECT_EQ(tailPose.m[k], a.bones[tail]->bindTransform.m[k]) << k;
        a.inPlace = false;
        const core::Matrix travelling = a.evaluateBoneAt(hips, 3, t);
        a.inPlace = true;
        const core::Matrix inPlace = a.evaluateBoneAt(hips, 3, t);
        a.inPlace = false;
        EXPECT_GT(std::abs(travelling.m[12] - a.bones[hips]->bindTransform.m[12]), 1e-3);
        EXPECT_FLOAT_EQ(inPlace.m[12], a.bones[hips]->bindTransform.m[12]);
        EXPECT_FLOAT_EQ(inPlace.m[13], travelling.m[13]);
        EXPECT_FLOAT_EQ(inPlace.m[14], a.bones[hips]->bindTransform.m[14]);
    }
}

TEST(ModelClipFiles, RolesFoundByChoiceClipNameOrFileName) {
    model::Animation a;
    auto add = [&](const char* name, const char* file) {
        model::AnimClip c(name, 1.0f);
        c.fileName = file;
        a.clips.push_back(c);
    };
    add("Armature|Idle", "hero.fbx");    // 0
    add("Armature|Wave", "hero.fbx");    // 1
    add("mixamo.com", "anim_walk.fbx");  // 2
    add("mixamo.com", "Running.fbx");    // 3
    add("Jump_Start", "jumps.fbx");      // 4
    add("Jump_Loop", "jumps.fbx");       // 5
    const struct {
        const char* chosen;
        const char* role;
        unsigned int expected;
    } cases[] = {
        {"", "Idle", 0},                         // the clip's own name
        {"", "Walk", 2},                         // the file's name
        {"", "Run", 3},                          // a word inside the file's name
        {"", "Jump", 4},                         // the first clip whose name holds it
        {"", "Fall", model::kNoClip},            // nothing: the controller falls back
        {"armature|wave", "Idle", 1},            // chosen by clip name, case aside
        {"Running", "Walk", 3},                  // chosen by the name of a file of one clip
        {"anim_walk.fbx", "Run", 2},             // the same with its extension
        {"jumps.fbx", "Jump", model::kNoClip},   // a file of two clips names neither
        {"NoSuchClip", "Idle", model::kNoClip},  // a choice that matches nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(model::findRoleClip(a, c.chosen, c.role), c.expected) << c.chosen << " " << c.role;
}

TEST(ModelClipFiles, FootBonesByName) {
    const struct {
        std::vector<std::wstring> names;
        std::vector<int> feet;
    } cases[] = {
        {{L"Hips", L"Foot.L", L"Foot.R"}, {1, 2}},
        {{L"mixamorig:Hips", L"mixamorig:LeftFoot", L"mixamorig:LeftToeBase", L"mixamorig:RightFoot"}, {1, 3}},
        {{L"pelvis", L"ankle_l", L"ankle_r", L"toe_l"}, {1, 2}},
        {{L"root", L"toe_l", L"toe_r"}, {1, 2}},
        {{L"root", L"spine"}, {}},
    };
    for (const auto& c : cases) {
        model::Animation a;
        std::vector<model::Bone> bones(c.names.size());
        for (size_t i = 0; i < bones.size(); ++i) {
            bones[i].name = c.names[i];
            bones[i].index = static_cast<int>(i);
            a.bones.push_back(&bones[i]);
        }
        EXPECT_EQ(model::footBones(a), c.feet) << platform::toUtf8(c.names[1]);
    }
}

// The file's axes and units into metres, y up: a point one unit up the file's up axis ends one
// unit (in metres) up ours; the front and coordinate axes go to z and x.
TEST(ModelClipFiles, FileAxesAndUnitsTurnIntoMetresYUp) {
    const struct {
        const char* what;
        int up, upSign, front, frontSign, coord, coordSign;
        double unit;
        core::Float3 up1, front1, coord1;
    } cases[] = {
        {"y up, centimetres", 1, 1, 2, 1, 0, 1, 1.0, {0, 0.01f, 0}, {0, 0, 0.01f}, {0.01f, 0, 0}},
        {"z up, front -y, metres", 2, 1, 1, -1, 0, 1, 100.0, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}},
        {"x up, inches", 0, 1, 2, 1, 1, -1, 2.54, {0, 0.0254f, 0}, {0, 0, 0.0254f}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fbx::GlobalSettings g;
        g.upAxis = c.up, g.upAxisSign = c.upSign, g.frontAxis = c.front, g.frontAxisSign = c.frontSign;
        g.coordAxis = c.coord, g.coordAxisSign = c.coordSign, g.unitScaleFactor = c.unit;
        const core::Matrix m = model::fileAxesAndUnits(g);
        auto axis = [](int a) {
            core::Float3 v;
            (a == 0 ? v.x : a == 1 ? v.y : v.z) = 1;
            return v;
        };
        const core::Float3 up = core::transformPoint(axis(c.up), m), front = core::transformPoint(axis(c.front), m);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR((&up.x)[k], (&c.up1.x)[k], 1e-6) << k;
            EXPECT_NEAR((&front.x)[k], (&c.front1.x)[k], 1e-6) << k;
        }
    }
}

}  // namespace
