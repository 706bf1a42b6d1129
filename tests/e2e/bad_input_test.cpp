// What broken or excessive input does to a whole run: shaders that compile but do not link or
// whose macros explode end start-up like any shader failure; a frame with more input events than
// the system's event queue holds loses none of them; a zero-filled model is logged readably.
#include "fixture.h"
#include "world/world.h"

#include <chrono>

namespace {

struct BadInputTest : e2e::ReplayFixture {
    void appendToShader(const std::string& name, const std::string& from, const std::string& to) const {
        const std::string path = folder + "/Shaders/" + name;
        std::string text = e2e::readFile(path);
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos);
        text.insert(at + from.size(), to);
        std::ofstream(path, std::ios::trunc) << text;
    }
    // Runs the skinned character with one register of its shader moved: start-up must end, the
    // box saying the shader was refused and standard error saying why.
    void expectSkinnedRegisterRefused(const std::string& from, const std::string& to, const std::string& reason) {
        copyProgram();
        config(e2e::kSmallWindow + "[game]\nSkinnedCharacter=1\n");
        const std::string path = folder + "/Shaders/skinned_3D.hlsl";
        std::string text = e2e::readFile(path);
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, from.size(), to);
        std::ofstream(path, std::ios::trunc) << text;
        EXPECT_EQ(replay("at 2 dump d.json\n", 3), 1);
        EXPECT_EQ(summary()["frames"].num(), 0);
        EXPECT_EQ(
            summary()["messageBoxes"].strings(),
            (std::vector<std::string>{"Unable to create shader.\nError code: The parameter is incorrect. (0x80070057)",
                                      "Shaders initialization failed! Program will now terminate."}))
            << summaryText();
        EXPECT_NE(errors().find(reason), std::string::npos) << errors();
    }
};

TEST_F(BadInputTest, ShaderPairThatDoesNotLinkEndsStartUp) {
    copyProgram();
    appendToShader("plain.hlsl", "float Padding;", "\n    float4 Big[4096];");
    EXPECT_EQ(replay("at 2 dump d.json\n", 3), 1);
    EXPECT_EQ(summary()["frames"].num(), 0);
    EXPECT_EQ(summary()["messageBoxes"].strings(),
              (std::vector<std::string>{"Unable to create shader.\nError code: Unspecified error (0x80004005)",
                                        "Shaders initialization failed! Program will now terminate."}))
        << summaryText();
    EXPECT_NE(errors().find("OpenGL program link failed"), std::string::npos);
}

// The skinned character's constants where the draws do not put them would read zeros: the
// character would vanish without a word. Start-up ends instead, saying which register.
TEST_F(BadInputTest, SkinnedShaderWithItsConstantsInAnotherRegisterEndsStartUp) {
    expectSkinnedRegisterRefused(
        "register(b0)", "register(b2)",
        "reads a constant buffer in register b2, which the program does not bind (it binds b0)");
}

// The same for the bone palette: nothing is bound at t1, so every bone would read zeros.
TEST_F(BadInputTest, SkinnedShaderWithItsPaletteInAnotherRegisterEndsStartUp) {
    expectSkinnedRegisterRefused("register(t0)", "register(t1)",
                                 "entry point \"VShader\" reads a texture in register t1, which the program does not "
                                 "bind (it binds t0)");
}

TEST_F(BadInputTest, MacroBombIsACompileErrorWithinSeconds) {
    copyProgram();
    std::string bomb = "\n#define A0 float4 x;\n";
    for (int i = 1; i <= 40; ++i)
        bomb += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" + std::to_string(i - 1) + "\n";
    appendToShader("plain_3D.hlsl", "\n", bomb + "A40\n");
    script("at 2 dump d.json\n");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run({"--frames", "3", "--script", "s.txt"}, std::chrono::seconds(60)), 1);
    EXPECT_EQ(summary()["messageBoxes"][0].str().rfind("Unable to compile shader from file.\nError code: ", 0), 0u)
        << summaryText();
    EXPECT_NE(errors().find("may expand to more than"), std::string::npos);
    // Not a time limit on the program: a bound on what the test waits for an unbounded one.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}

TEST_F(BadInputTest, ZeroFilledModelIsLoggedWithItsBytesEscaped) {
    copyProgram();
    std::ofstream(folder + "/Models/chibi_wolf_anim.fbx", std::ios::trunc) << std::string(4096, '\0');
    ASSERT_EQ(replay("at 2 dump d.json\n", 3), 0);
    const std::string log = this->log();
    EXPECT_NE(log.find("Call to FbxImporter::Initialize() failed! error: "), std::string::npos) << log;
    EXPECT_EQ(log.find('\0'), std::string::npos);
    EXPECT_NE(log.find("'\\x00'"), std::string::npos) << log;
}

// The system's event queue holds 65,535 events; a frame with more must still deliver all of them.
TEST_F(BadInputTest, FrameWithMoreEventsThanTheSystemQueueHoldsLosesNone) {
    std::string script = "at 2 key down W\n";
    for (int i = 0; i < 70'000; ++i) script += "at 2 mouse move 1 0\n";
    script += "at 2 key up W\nat 10 dump walked.json\n";
    ASSERT_EQ(replay(script, 11), 0) << errors();
    EXPECT_EQ(summary()["failures"].size(), 0u);
    EXPECT_EQ(summary()["failures"].kind, e2e::Json::Kind::Array);
    // The key-up after the flood arrived: the player stands.
    EXPECT_EQ(dump("walked.json")["player"]["moveState"].num(), double(world::Grounded));
}

TEST_F(BadInputTest, TypedTextLongerThanTheSystemQueueArrivesWhole) {
    config(e2e::kSmallDeveloperWindow);
    const std::string typed(100'000, 'x');
    ASSERT_EQ(replay("at 2 key down Oem3\nat 3 key up Oem3\nat 5 type \"" + typed + "\"\nat 6 dump typed.json\n", 7),
              0);
    EXPECT_EQ(dump("typed.json")["console"]["input"].str(), typed);
}

}  // namespace
