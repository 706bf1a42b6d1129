// A character of one's own ([game] Model) made as a new user's pipeline delivers it: its clips
// from files of their own, played by what the player does; its units and axes honoured.
#include "fixture.h"
#include "png_reader.h"

#include <cmath>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

struct CharacterTest : e2e::ReplayFixture {
    void SetUp() override {
        copyProgram();
        for (const auto& entry : fs::directory_iterator(std::string(BRIMVALE_FIXTURES) + "/characters/Models"))
            fs::copy_file(entry.path(), folder + "/Models/" + entry.path().filename().string(),
                          fs::copy_options::overwrite_existing);
    }
    void character(const std::string& game) const { config(e2e::kSmallWindow + "[game]\n" + game); }
    // The rows and columns of a capture that differ from the same view without any character.
    struct Extent {
        int rows = 0, columns = 0;
    };
    static Extent extent(const e2e::Image& with, const e2e::Image& without) {
        Extent e;
        std::vector<bool> rows(with.height), columns(with.width);
        for (int y = 0; y < with.height; ++y)
            for (int x = 0; x < with.width; ++x) {
                bool differs = false;
                for (int c = 0; c < 3; ++c) differs = differs || std::abs(with.at(x, y)[c] - without.at(x, y)[c]) > 8;
                if (differs) rows[y] = columns[x] = true;
            }
        for (bool r : rows) e.rows += r;
        for (bool c : columns) e.columns += c;
        return e;
    }
    e2e::Image capture(const std::string& game) {
        character(game);
        EXPECT_EQ(replay("at 3 capture c.png\n"), 0) << errors();
        e2e::Image image;
        EXPECT_TRUE(e2e::readPng(folder + "/out/c.png", image));
        return image;
    }
};

// The humanoid walks with its walk clip (from its own file), its feet swing against each other,
// and the walk's forward travel stays out of the pose: the feet stay under the body. Standing, the
// idle file's clip plays; roles without a clip fall back with a log line each.
TEST_F(CharacterTest, TheHumanoidWalksWithItsWalkClipAndItsLimbsMove) {
    character("SkinnedCharacter=1\nModel=hero.fbx\nAnimationFiles=anim_idle.fbx, anim_walk.fbx\n");
    ASSERT_EQ(replay("at 5 key down W\nat 30 dump a.json\nat 40 dump b.json\nat 41 key up W\nat 80 dump idle.json\n"),
              0)
        << errors();
    const e2e::Json a = dump("a.json")["player"], b = dump("b.json")["player"], idle = dump("idle.json")["player"];
    EXPECT_TRUE(a["skinned"].isTrue());
    EXPECT_EQ(a["clips"][0]["name"].text, "mixamo.com");
    EXPECT_EQ(a["clips"][0]["file"].text, "anim_walk.fbx");
    EXPECT_EQ(a["clips"][0]["role"].text, "Walk/Run");
    EXPECT_EQ(idle["clips"][0]["file"].text, "anim_idle.fbx");
    ASSERT_EQ(a["feet"].size(), 2u);
    EXPECT_EQ(a["feet"][0]["name"].text, "mixamorig:LeftFoot");
    // The feet's separation along the walk changes as the legs swing.
    auto separation = [](const e2e::Json& p) {
        const std::vector<double> l = p["feet"][0]["position"].numbers(), r = p["feet"][1]["position"].numbers();
        return std::hypot(l[0] - r[0], l[2] - r[2]);
    };
    EXPECT_GT(std::abs(separation(a) - separation(b)), 0.02);
    for (const e2e::Json* p : {&a, &b})
        for (int foot = 0; foot < 2; ++foot) {
            const std::vector<double> f = (*p)["feet"][foot]["position"].numbers(), body = (*p)["position"].numbers();
            EXPECT_LT(std::hypot(f[0] - body[0], f[2] - body[2]), 0.3) << "foot " << foot;
        }
    const std::string text = log();
    EXPECT_NE(text.find("No clip for the role Run: it plays Walk.\n"), std::string::npos);
    EXPECT_NE(text.find("No clip for the role Jump: it plays Idle.\n"), std::string::npos);
    EXPECT_EQ(text.find("drawn unskinned"), std::string::npos);
}

// Exported in centimetres y-up and in metres z-up, at the same ModelScale the humanoid covers the
// same part of the screen.
TEST_F(CharacterTest, UnitsAndAxesVariantsCoverTheSameScreenHeight) {
    const e2e::Image empty = capture("Model=none.fbx\n");
    const Extent cm = extent(capture("Model=hero.fbx\nModelScale=0.3\n"), empty);
    const Extent m = extent(capture("Model=hero_zup_m.fbx\nModelScale=0.3\n"), empty);
    EXPECT_GT(cm.rows, 20);
    EXPECT_NEAR(m.rows, cm.rows, 0.05 * cm.rows);
    EXPECT_NEAR(m.columns, cm.columns, 0.05 * cm.columns);
}

// A chain of 160 bones is skinned (the palette holds them all) and sized to the body.
TEST_F(CharacterTest, AChainOf160BonesIsSkinned) {
    character("SkinnedCharacter=1\nModel=chain.fbx\n");
    ASSERT_EQ(replay("at 10 dump d.json\n"), 0) << errors();
    const e2e::Json p = dump("d.json")["player"];
    EXPECT_TRUE(p["skinned"].isTrue());
    EXPECT_EQ(p["clips"][0]["file"].text, "chain.fbx");
    EXPECT_EQ(log().find("drawn unskinned"), std::string::npos);
}

}  // namespace
