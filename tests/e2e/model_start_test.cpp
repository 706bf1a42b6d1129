// The scene start loads the player's model; without the file the game still starts.
#include "process.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

struct ModelStartTest : ::testing::Test {
    e2e::ScratchFolder scratch{"model"};
    const std::string& folder = scratch.path;

    void SetUp() override {
        std::ofstream(folder + "/config.ini") << "[display]\nWindowWidth=320\nWindowHeight=180\n";
        std::ofstream(folder + "/s.txt") << "at 2 dump d.json\n";
    }
};

TEST_F(ModelStartTest, LogsTheLoadedScene) {
    ASSERT_EQ(e2e::run(folder, e2e::buildPath("brimvale-replay"), {"--frames", "3", "--script", "s.txt"}), 0);
    EXPECT_NE(e2e::readFile(e2e::buildPath("log.txt")).find("] Loaded FBX scene from file 'chibi_wolf_anim' (FBX v7.4.0)\n"),
              std::string::npos);
}

TEST_F(ModelStartTest, MissingModelFileIsLoggedAndTheGameRuns) {
    // A copy of the program whose Models folder is missing.
    const std::string program = folder + "/brimvale-replay";
    fs::copy_file(e2e::buildPath("brimvale-replay"), program);
    fs::copy(e2e::buildPath("Shaders"), folder + "/Shaders", fs::copy_options::recursive);
    ASSERT_EQ(e2e::run(folder, program, {"--frames", "3", "--script", "s.txt"}), 0);
    const std::string dump = e2e::readFile(folder + "/out/d.json");
    EXPECT_NE(dump.find("&#03Call to FbxImporter::Initialize() failed! error: "), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"gameState\":17"), std::string::npos);
}

// Without its Shaders folder the program says why in two boxes, runs no frame and exits with 1.
TEST_F(ModelStartTest, FailedStartUpExitsWithOne) {
    const std::string program = folder + "/brimvale-replay";
    fs::copy_file(e2e::buildPath("brimvale-replay"), program);
    EXPECT_EQ(e2e::run(folder, program, {"--frames", "3", "--script", "s.txt"}), 1);
    const std::string out = e2e::readFile(folder + "/stdout.txt");
    EXPECT_NE(out.find("{\"frames\":0,\"exitCode\":1,\"messageBoxes\":[\"Unable to compile shader from file.\\nError code: "
                       "The system cannot find the path specified. (0x80070003)\",\"Shaders initialization failed! "
                       "Program will now terminate.\"]"),
              std::string::npos)
        << out;
}

}  // namespace
