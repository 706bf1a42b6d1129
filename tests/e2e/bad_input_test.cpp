// What broken or excessive input does to a whole run: shaders that compile but do not link or
// whose macros explode end start-up like any shader failure; a frame with more input events than
// the system's event queue holds loses none of them; a zero-filled model is logged readably.
#include "process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

struct BadInputTest : ::testing::Test {
    e2e::ScratchFolder scratch{"bad-input"};
    const std::string& folder = scratch.path;
    const std::string program = folder + "/brimvale-replay";

    void SetUp() override { config(""); }
    void config(const std::string& extra) const {
        std::ofstream(folder + "/config.ini") << "[display]\nWindowWidth=320\nWindowHeight=180\n" << extra;
    }
    // A copy of the program with its own Shaders and Models, for a test to break.
    void copyProgram() const {
        fs::copy_file(e2e::buildPath("brimvale-replay"), program);
        fs::copy(e2e::buildPath("Shaders"), folder + "/Shaders", fs::copy_options::recursive);
        fs::copy(e2e::buildPath("Models"), folder + "/Models", fs::copy_options::recursive);
    }
    void appendToShader(const std::string& name, const std::string& from, const std::string& to) const {
        const std::string path = folder + "/Shaders/" + name;
        std::string text = e2e::readFile(path);
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos);
        text.insert(at + from.size(), to);
        std::ofstream(path, std::ios::trunc) << text;
    }
    std::string summary() const { return e2e::readFile(folder + "/stdout.txt"); }
};

TEST_F(BadInputTest, ShaderPairThatDoesNotLinkEndsStartUp) {
    copyProgram();
    appendToShader("plain.hlsl", "float Padding;", "\n    float4 Big[4096];");
    std::ofstream(folder + "/s.txt") << "at 2 dump d.json\n";
    EXPECT_EQ(e2e::run(folder, program, {"--frames", "3", "--script", "s.txt"}), 1);
    EXPECT_NE(summary().find("{\"frames\":0,\"exitCode\":1,\"messageBoxes\":[\"Unable to create shader.\\nError code: "
                             "Unspecified error (0x80004005)\",\"Shaders initialization failed! Program will now "
                             "terminate.\"]"),
              std::string::npos)
        << summary();
    EXPECT_NE(e2e::readFile(folder + "/stderr.txt").find("OpenGL program link failed"), std::string::npos);
}

TEST_F(BadInputTest, MacroBombIsACompileErrorWithinSeconds) {
    copyProgram();
    std::string bomb = "\n#define A0 float4 x;\n";
    for (int i = 1; i <= 40; ++i)
        bomb += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" + std::to_string(i - 1) + "\n";
    appendToShader("plain_3D.hlsl", "\n", bomb + "A40\n");
    std::ofstream(folder + "/s.txt") << "at 2 dump d.json\n";
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(e2e::run(folder, program, {"--frames", "3", "--script", "s.txt"}, std::chrono::seconds(60)), 1);
    EXPECT_NE(summary().find("\"messageBoxes\":[\"Unable to compile shader from file.\\nError code: "),
              std::string::npos)
        << summary();
    EXPECT_NE(e2e::readFile(folder + "/stderr.txt").find("may expand to more than"), std::string::npos);
    // Not a time limit on the program: a bound on what the test waits for an unbounded one.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}

TEST_F(BadInputTest, ZeroFilledModelIsLoggedWithItsBytesEscaped) {
    copyProgram();
    std::ofstream(folder + "/Models/chibi_wolf_anim.fbx", std::ios::trunc) << std::string(4096, '\0');
    std::ofstream(folder + "/s.txt") << "at 2 dump d.json\n";
    ASSERT_EQ(e2e::run(folder, program, {"--frames", "3", "--script", "s.txt"}), 0);
    const std::string log = e2e::readFile(folder + "/log.txt");
    EXPECT_NE(log.find("Call to FbxImporter::Initialize() failed! error: "), std::string::npos) << log;
    EXPECT_EQ(log.find('\0'), std::string::npos);
    EXPECT_NE(log.find("'\\x00'"), std::string::npos) << log;
}

// The system's event queue holds 65,535 events; a frame with more must still deliver all of them.
TEST_F(BadInputTest, FrameWithMoreEventsThanTheSystemQueueHoldsLosesNone) {
    std::string script = "at 2 key down W\n";
    for (int i = 0; i < 70'000; ++i) script += "at 2 mouse move 1 0\n";
    script += "at 2 key up W\nat 10 dump walked.json\n";
    ASSERT_EQ(e2e::replayScript(folder, script, 11), 0) << e2e::readFile(folder + "/stderr.txt");
    EXPECT_NE(summary().find("\"failures\":[]"), std::string::npos);
    // The key-up after the flood arrived: the player stands.
    EXPECT_NE(e2e::readFile(folder + "/out/walked.json").find("\"moveState\":0,"), std::string::npos);

    config("[game]\nDebug=1\n");
    const std::string typed(100'000, 'x');
    ASSERT_EQ(
        e2e::replayScript(
            folder, "at 2 key down Oem3\nat 3 key up Oem3\nat 5 type \"" + typed + "\"\nat 6 dump typed.json\n", 7),
        0);
    EXPECT_NE(e2e::readFile(folder + "/out/typed.json").find("\"input\":\"" + typed + "\""), std::string::npos);
}

}  // namespace
