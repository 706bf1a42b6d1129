// The game starts, runs frames until SIGTERM, and shuts down in order, logging every step.
#include "fixture.h"

#include <cstdlib>
#include <filesystem>
#include <regex>

namespace {

struct LifecycleTest : e2e::ReplayFixture {
    // The game itself, with no config.ini unless the test writes one.
    void SetUp() override { program = e2e::buildPath("brimvale"); }

    // Runs the game until its loop has run a moment, then asks it to stop as a terminal would.
    // Waits for the loop rather than a fixed time: a loaded machine may take seconds to start.
    int runUntilSigterm() {
        std::filesystem::remove(e2e::buildPath("log.txt"));
        e2e::Child game = e2e::start(folder, program);
        for (int i = 0; i < 600 && log().find("Entering main loop") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(game.pid, SIGTERM);
        return e2e::wait(game);
    }
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

// Every expected line appears, in this order, each with a time stamp.
void expectInOrder(const std::vector<std::string>& log, const std::vector<std::string>& expected) {
    const std::regex stamp("^\\[\\d\\d:\\d\\d:\\d\\d\\] .*");
    for (const std::string& line : log) EXPECT_TRUE(std::regex_match(line, stamp)) << line;
    size_t at = 0;
    for (const std::string& want : expected) {
        while (at < log.size() && log[at].find(want) == std::string::npos) ++at;
        ASSERT_LT(at, log.size()) << "missing or out of order: " << want;
        ++at;
    }
}

TEST_F(LifecycleTest, DebugRunLogsStartAndShutdownInOrder) {
    config("[display]\nWindowWidth=640\nWindowHeight=360\n[game]\nDebug=1\n");
    EXPECT_EQ(runUntilSigterm(), 0);
    const auto logLines = lines(log());
    // The whole sequence, line by line; only the hardware lines depend on the machine.
    const std::vector<std::string> whole = {
        "---> START OF DEBUG CONSOLE <---",
        "Loading config files\\.\\.\\. done!",
        "Creating main window handle\\.\\.\\. done!",
        "Enumerating hardware\\.\\.\\.",
        "> .+",
        "> \\d+MB / .*done!",
        "Initializing D3D11\\.\\.\\. done!",
        "Initializing RID objects\\.\\.\\. done!",
        "Loading shaders\\.\\.\\. done!",
        "Loading fonts\\.\\.\\. done!",
        "Loading starting graphics\\.\\.\\. done!",
        "Initializing physics\\.\\.\\. done!",
        "Entering main loop\\.\\.\\.",
        "Loaded FBX scene from file 'chibi_wolf_anim' \\(FBX v7\\.4\\.0\\)",
        "Main loop terminated!",
        "Cleaning D3D11\\.\\.\\. done!",
        "Releasing files\\.\\.\\. done!",
        "----> END OF DEBUG CONSOLE <----",
    };
    expectInOrder(logLines, {});  // every line stamped
    ASSERT_EQ(logLines.size(), whole.size()) << log();
    for (size_t i = 0; i < whole.size(); ++i)
        EXPECT_TRUE(std::regex_match(logLines[i].substr(11), std::regex(whole[i])))
            << "line " << i << ": " << logLines[i];
    // Debug mode mirrors the log on standard output from the moment the console exists, a stamp
    // before every piece.
    const std::string out = file("stdout.txt");
    EXPECT_TRUE(std::regex_search(out, std::regex("Creating main window handle...\\[\\d\\d:\\d\\d:\\d\\d\\]  done!")))
        << out;
    EXPECT_EQ(out.find("Loading config files"), std::string::npos);
}

// Debug mode writes the log to standard output; when the reader goes away (a pipe closed early)
// the program neither dies of SIGPIPE nor skips its shutdown.
TEST_F(LifecycleTest, DebugRunSurvivesAClosedStandardOutput) {
    config(e2e::kSmallDeveloperWindow);
    std::filesystem::remove(e2e::buildPath("log.txt"));
    // `true` reads nothing and exits at once; the script exits with the program's own status.
    std::ofstream(folder + "/run.sh") << "cd '" << folder << "' && SDL_VIDEODRIVER=offscreen '"
                                      << e2e::buildPath("brimvale-replay")
                                      << "' --frames 30 2>/dev/null | true\nexit ${PIPESTATUS[0]}\n";
    const int status = std::system(("bash '" + folder + "/run.sh'").c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "died of a signal";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const auto logLines = lines(log());
    ASSERT_FALSE(logLines.empty());
    EXPECT_EQ(logLines.back().substr(11), "----> END OF DEBUG CONSOLE <----");
}

TEST_F(LifecycleTest, WithoutConfigOrDebugNothingReachesTheTerminal) {
    EXPECT_EQ(runUntilSigterm(), 0);
    EXPECT_EQ(file("stdout.txt"), "");
    const auto logLines = lines(log());
    expectInOrder(logLines,
                  {"Loading config files... done!", "Main loop terminated!", "----> END OF DEBUG CONSOLE <----"});
}

}  // namespace
