// The scene start loads the player's model from Models/ beside the executable.
#include "process.h"

#include <gtest/gtest.h>

#include <filesystem>

// Starts the game in a temporary folder, ends it with SIGTERM after a second and a half, and looks
// for the model's line in the log, which lies in the build folder.
TEST(ModelLoad, SceneStartLoadsTheCharacter) {
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("brimvale-e2e-model-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    e2e::Child game = e2e::start(folder, e2e::buildPath("brimvale"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(game.pid, SIGTERM);
    // A child killed by the signal itself would give -1 here.
    EXPECT_EQ(e2e::wait(game), 0);
    const std::string log = e2e::readFile(e2e::buildPath("log.txt"));
    EXPECT_NE(log.find("Loaded FBX scene from file 'chibi_wolf_anim' (FBX v7.4.0)"), std::string::npos) << log;
    std::filesystem::remove_all(folder);
}
