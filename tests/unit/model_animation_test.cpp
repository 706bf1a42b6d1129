// Skeleton, clips and playback over the hand-written skeleton fixture.
#include "core/paths.h"
#include "model/model.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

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
