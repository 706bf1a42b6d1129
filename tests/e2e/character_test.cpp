// A character of one's own ([game] Model) made as a new user's pipeline delivers it: its clips
// from files of their own, played by what the player does; its units and axes honoured.
#include "fixture.h"
#include "png_reader.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>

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

// With the run's file beside the walk's, each file's one "mixamo.com" clip takes the role its file
// names: walking plays the walk for Walk alone, and Run needs no fall-back.
TEST_F(CharacterTest, ClipFilesTakeTheRolesTheirNamesSay) {
    character("SkinnedCharacter=1\nModel=hero.fbx\nAnimationFiles=anim_idle.fbx, anim_walk.fbx, anim_run.fbx\n");
    ASSERT_EQ(replay("at 5 key down W\nat 30 dump a.json\n"), 0) << errors();
    const e2e::Json a = dump("a.json")["player"];
    EXPECT_EQ(a["clips"][0]["file"].text, "anim_walk.fbx");
    EXPECT_EQ(a["clips"][0]["role"].text, "Walk");
    const std::string text = log();
    EXPECT_NE(text.find("Loaded FBX scene from file 'anim_run'"), std::string::npos);
    EXPECT_EQ(text.find("No clip for the role Run"), std::string::npos);
    EXPECT_NE(text.find("No clip for the role Jump: it plays Idle.\n"), std::string::npos);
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

// The humanoid's embedded texture of four bands (red legs, green hips, blue chest, yellow head)
// shows on screen, skinned and unskinned: among the pixels the character changes, each band's
// hue. The same humanoid in one flat colour shows none of them.
TEST_F(CharacterTest, TheHumanoidShowsItsTexturesColours) {
    const e2e::Image empty = capture("Model=none.fbx\n");
    enum { kRed, kGreen, kBlue, kYellow };
    auto bands = [&](const e2e::Image& with) {
        std::array<int, 4> count{};
        for (int y = 0; y < with.height; ++y)
            for (int x = 0; x < with.width; ++x) {
                const uint8_t* p = with.at(x, y);
                const uint8_t* q = empty.at(x, y);
                if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) < 24) continue;
                const int r = p[0], g = p[1], b = p[2];
                if (r > 2 * g + 20 && r > 2 * b + 20) ++count[kRed];
                else if (g > 2 * r + 20 && g > 2 * b + 20) ++count[kGreen];
                else if (b > 2 * r + 20 && b > 2 * g + 20) ++count[kBlue];
                else if (r > 2 * b + 20 && g > 2 * b + 20 && std::abs(r - g) < r / 3) ++count[kYellow];
            }
        return count;
    };
    for (const char* skinned : {"SkinnedCharacter=1\n", "SkinnedCharacter=0\n"}) {
        SCOPED_TRACE(skinned);
        const std::array<int, 4> count = bands(capture(std::string(skinned) + "Model=hero.fbx\nModelScale=0.3\n"));
        for (int band : {kRed, kGreen, kBlue, kYellow}) EXPECT_GT(count[band], 20) << "band " << band;
    }
    EXPECT_EQ(log().find("is not used"), std::string::npos);
    // The chain has no material: drawn in the white tint, it shows no band.
    const std::array<int, 4> plain = bands(capture("SkinnedCharacter=1\nModel=chain.fbx\nModelScale=3\n"));
    for (int band : {kRed, kGreen, kBlue, kYellow}) EXPECT_EQ(plain[band], 0) << "band " << band;
}

// A model whose material has a colour and no texture is drawn in that colour: a cube of pure blue
// shows blue where it covers the view, and a cube without material does not.
TEST_F(CharacterTest, AMaterialsColourShowsWithoutATexture) {
    auto cube = [&](bool material) {
        std::string text = R"(; FBX 7.4.0 project file
Objects:  {
	Geometry: 300, "Geometry::Cube", "Mesh" {
		Vertices: *24 {
			a: -1,-1,-1,1,-1,-1,1,1,-1,-1,1,-1,-1,-1,1,1,-1,1,1,1,1,-1,1,1
		}
		PolygonVertexIndex: *24 {
			a: 0,3,2,-2,4,5,6,-8,0,1,5,-5,2,3,7,-7,1,2,6,-6,0,4,7,-4
		}
	}
	Model: 100, "Model::Cube", "Mesh" {
	}
	Material: 400, "Material::Blue", "" {
		Properties70:  {
			P: "DiffuseColor", "Color", "", "A",0,0,1
		}
	}
}
Connections:  {
	C: "OO",100,0
	C: "OO",300,100
)";
        if (material) text += "\tC: \"OO\",400,100\n";
        std::ofstream(folder + "/Models/cube.fbx") << text + "}\n";
        return capture("Model=cube.fbx\nModelScale=30\n");  // a cube of 2 cm made 60 cm
    };
    const e2e::Image empty = capture("Model=none.fbx\n");
    auto blue = [&](const e2e::Image& with) {
        int count = 0;
        for (int y = 0; y < with.height; ++y)
            for (int x = 0; x < with.width; ++x) {
                const uint8_t *p = with.at(x, y), *q = empty.at(x, y);
                const bool changed = std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) >= 24;
                count += changed && p[2] > 2 * p[0] + 20 && p[2] > 2 * p[1] + 20;
            }
        return count;
    };
    EXPECT_GT(blue(cube(true)), 100);
    EXPECT_EQ(blue(cube(false)), 0);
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

// A textured cube whose faces each sit on one band of the humanoid's texture, the neighbouring
// faces on other bands: every corner is on a UV seam. Split at its seams each face shows its own
// band; kept one UV per corner, faces would smear across the bands between.
TEST_F(CharacterTest, FacesAcrossAUvSeamKeepTheirOwnTexture) {
    // Faces +x, -x, -y, +y, -z, +z; each on the top band (v 0.9) or the bottom one (v 0.1). With one
    // UV per corner the z faces' would win and the x face in view would span every band.
    std::ofstream(folder + "/Models/seams.fbx") << R"(; FBX 7.4.0 project file
Objects:  {
	Geometry: 300, "Geometry::Cube", "Mesh" {
		Vertices: *24 {
			a: -1,-1,-1,1,-1,-1,1,1,-1,-1,1,-1,-1,-1,1,1,-1,1,1,1,1,-1,1,1
		}
		PolygonVertexIndex: *24 {
			a: 1,2,6,-6,0,4,7,-4,0,1,5,-5,2,3,7,-7,0,3,2,-2,4,5,6,-8
		}
		LayerElementUV: 0 {
			MappingInformationType: "ByPolygonVertex"
			ReferenceInformationType: "IndexToDirect"
			UV: *8 {
				a: 0.2,0.1,0.8,0.1,0.2,0.9,0.8,0.9
			}
			UVIndex: *24 {
				a: 0,1,1,0,2,3,3,2,0,1,1,0,2,3,3,2,0,1,1,0,2,3,3,2
			}
		}
	}
	Model: 100, "Model::Cube", "Mesh" {
	}
	Material: 400, "Material::Bands", "" {
		Properties70:  {
			P: "DiffuseColor", "Color", "", "A",1,1,1
		}
	}
	Texture: 500, "Texture::Bands", "" {
		RelativeFilename: "hero_bands.png"
	}
}
Connections:  {
	C: "OO",100,0
	C: "OO",300,100
	C: "OO",400,100
	C: "OP",500,400, "DiffuseColor"
}
)";
    const e2e::Image empty = capture("Model=none.fbx\n");
    const e2e::Image cube = capture("Model=seams.fbx\nModelScale=30\n");
    int outer = 0, inner = 0;  // yellow or red; green or blue
    for (int y = 0; y < cube.height; ++y)
        for (int x = 0; x < cube.width; ++x) {
            const uint8_t *p = cube.at(x, y), *q = empty.at(x, y);
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) < 24) continue;
            const int r = p[0], g = p[1], b = p[2];
            outer +=
                (r > 2 * g + 20 && r > 2 * b + 20) || (r > 2 * b + 20 && g > 2 * b + 20 && std::abs(r - g) < r / 3);
            inner += (g > 2 * r + 20 && g > 2 * b + 20) || (b > 2 * r + 20 && b > 2 * g + 20);
        }
    EXPECT_GT(outer, 100);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(log().find("hero_bands"), std::string::npos) << log();
}

}  // namespace
