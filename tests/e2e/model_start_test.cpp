// The scene start loads the player's model; without the file the game still starts.
#include "core/game_state.h"
#include "fixture.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

struct ModelStartTest : e2e::ReplayFixture {
    void SetUp() override {
        config(e2e::kSmallWindow);
        script("at 2 dump d.json\n");
    }
};

TEST_F(ModelStartTest, LogsTheLoadedScene) {
    ASSERT_EQ(replay(3), 0);
    EXPECT_NE(log().find("] Loaded FBX scene from file 'chibi_wolf_anim' (FBX v7.4.0)\n"), std::string::npos);
}

TEST_F(ModelStartTest, MissingModelFileIsLoggedAndTheGameRuns) {
    copyProgram(true, false);
    ASSERT_EQ(replay(3), 0);
    const e2e::Json d = dump("d.json");
    bool logged = false;
    for (const std::string& line : d["console"]["lines"].strings())
        logged = logged || line.find("&#03Call to FbxImporter::Initialize() failed! error: ") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_EQ(d["gameState"].num(), double(core::Running));
}

// Without its Shaders folder the program says why in two boxes, runs no frame and exits with 1.
TEST_F(ModelStartTest, FailedStartUpExitsWithOne) {
    copyProgram(false, false);
    EXPECT_EQ(replay(3), 1);
    const e2e::Json summary = this->summary();
    EXPECT_EQ(summary["frames"].num(), 0);
    EXPECT_EQ(summary["exitCode"].num(), 1);
    EXPECT_EQ(summary["messageBoxes"].strings(),
              (std::vector<std::string>{"Unable to compile shader from file.\nError code: The system cannot find the "
                                        "path specified. (0x80070003)",
                                        "Shaders initialization failed! Program will now terminate."}))
        << summaryText();
}

}  // namespace
