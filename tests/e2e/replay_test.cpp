// The replay tool runs the game headless from a script: dumps, summary, determinism, errors.
#include "core/game_state.h"
#include "fixture.h"
#include "png_reader.h"

#include <sys/stat.h>

#include <filesystem>

namespace {

// Runs the replay tool with chosen arguments and judges it by its exit code, error text, summary,
// dumps and captures. A test usually writes the configuration and script first, runs the tool to
// its end, then reads what it left in the test folder. The exit codes are told apart: 0 for a good
// run, 2 when the script or arguments are rejected before anything runs, 3 when the game ended
// well but an output could not be delivered.
struct ReplayTest : e2e::ReplayFixture {
    void SetUp() override { config("[display]\nWindowWidth=640\nWindowHeight=360\n"); }
    // Hides the fixture's own replay, so the tests here spell out the tool's whole argument list.
    int replay(const std::vector<std::string>& args) const { return run(args); }
};

TEST_F(ReplayTest, DumpRecordsTheFrameAndSummaryCountsFrames) {
    script("at 20 dump d.json\n");
    ASSERT_EQ(replay({"--frames", "30", "--script", "s.txt"}), 0);
    const e2e::Json d = dump("d.json");
    EXPECT_EQ(d["frame"].num(), 20);
    EXPECT_EQ(d["gameState"].num(), double(core::Running));
    EXPECT_EQ(summaryText().rfind("{\"frames\":30,\"exitCode\":0,", 0), 0u) << summaryText();
    const e2e::Json summary = this->summary();
    EXPECT_TRUE(summary["frameMsMedian"].exists());
    EXPECT_TRUE(summary["drawCallsPerFrame"].exists());
    // Start-up ends at the first presented frame, so a run that presented one has a time for it.
    EXPECT_GT(summary["startupMs"].num(), 0.0) << summaryText();
    EXPECT_EQ(summary["finishedFrames"].num(), 0) << "frames are finished only on request";
}

// Measurements ask for finished frames: then every present waits for the GPU.
TEST_F(ReplayTest, FinishFramesWaitsAtEveryPresent) {
    ASSERT_EQ(replay({"--frames", "12", "--finish-frames"}), 0) << errors();
    EXPECT_EQ(summary()["finishedFrames"].num(), 12) << summaryText();
    EXPECT_EQ(replay({"--frames", "3", "--finish-frames", "1"}), 2) << "the option takes no value";
}

// A world that must settle first (boxes falling asleep) is timed from a later frame on; frames
// count from 1, so the frames from 21 of 30 are ten.
TEST_F(ReplayTest, MeasureFromLeavesTheEarlierFramesOutOfTheTimes) {
    const struct {
        const char* from;
        int exitCode;
        double timed;
    } cases[] = {{"1", 0, 30}, {"21", 0, 10}, {"30", 0, 1}, {"31", 2, 0}, {"0", 2, 0}, {"x", 2, 0}};
    for (const auto& c : cases) {
        ASSERT_EQ(replay({"--frames", "30", "--measure-from", c.from}), c.exitCode) << c.from << ": " << errors();
        if (c.exitCode != 0) continue;
        EXPECT_EQ(summary()["frames"].num(), 30) << c.from;
        EXPECT_EQ(summary()["timedFrames"].num(), c.timed) << c.from;
    }
    ASSERT_EQ(replay({"--frames", "30"}), 0);
    EXPECT_EQ(summary()["timedFrames"].num(), 30) << "every frame is timed by default";
}

// Drawn straight into a window of the back buffer's size, or off-screen when the sizes differ:
// the capture is the back buffer either way.
TEST_F(ReplayTest, CaptureIsTheConfiguredResolutionOnTheClearColour) {
    const struct {
        const char* display;
        int width, height;
    } rows[] = {
        {"WindowWidth=640\nWindowHeight=360\n", 640, 360},
        {"WindowWidth=640\nWindowHeight=360\nResolutionX=480\nResolutionY=270\n", 480, 270},
    };
    for (const auto& row : rows) {
        config(std::string("[display]\n") + row.display);
        script("at 10 capture a.png\nat 20 dump d.json\n");
        ASSERT_EQ(replay({"--frames", "30", "--script", "s.txt"}), 0) << row.display;
        e2e::Image image;
        // The pixel reads below have no bounds check, so a capture that cannot be read must end
        // the test here.
        ASSERT_TRUE(e2e::readPng(folder + "/out/a.png", image));
        EXPECT_EQ(image.width, row.width);
        EXPECT_EQ(image.height, row.height);
        // The sky above the level is the clear colour.
        for (auto [x, y] : {std::pair{row.width / 2, 0}, {row.width - 1, 0}, {row.width * 5 / 8, 40}}) {
            // For the 480 x 270 row these points are (240, 0), (479, 0) and (300, 40).
            const uint8_t* p = image.at(x, y);
            EXPECT_EQ(p[0], 0) << row.display;
            EXPECT_EQ(p[1], 51);
            EXPECT_EQ(p[2], 102);
        }
    }
}

TEST_F(ReplayTest, SecondDebugPageShowsMouseTotalsTopRight) {
    config("[display]\nWindowWidth=640\nWindowHeight=360\n[game]\nDebug=1\n");
    script(
        "at 5 mouse move 37 -12\nat 8 capture page0.png\nat 9 key down F7\nat 10 key up F7\n"
        "at 12 capture page1.png\n");
    ASSERT_EQ(replay({"--frames", "14", "--script", "s.txt"}), 0);
    // White text right of the centre, beside the mouse picture (the pages shrink to fit 640 x 360
    // by 0.44, the totals' offsets with them): none on the first page, some on the second.
    auto textPixels = [&](const std::string& name) {
        e2e::Image image;
        EXPECT_TRUE(e2e::readPng(folder + "/out/" + name, image));
        int count = 0;
        for (int y = 95; y < 130 && y < image.height; ++y)
            for (int x = 420; x < 560 && x < image.width; ++x)
                if (image.at(x, y)[0] > 180 && image.at(x, y)[1] > 180 && image.at(x, y)[2] > 180) ++count;
        return count;
    };
    EXPECT_EQ(textPixels("page0.png"), 0);
    EXPECT_GT(textPixels("page1.png"), 10);
}

TEST_F(ReplayTest, SameScriptGivesSameDumps) {
    script(
        "at 3 key down P\nat 4 key up P\nat 5 mouse move 5 0\nat 6 type \"abc\"\n"
        "at 8 key down Escape\nat 9 key up Escape\nat 12 dump d.json\n");
    ASSERT_EQ(replay({"--frames", "15", "--script", "s.txt", "--out", "one"}), 0);
    ASSERT_EQ(replay({"--frames", "15", "--script", "s.txt", "--out", "two"}), 0);
    const std::string one = file("one/d.json");
    // Two empty texts would compare equal, so the first must be shown to hold something.
    EXPECT_FALSE(one.empty());
    EXPECT_EQ(one, file("two/d.json"));
}

TEST_F(ReplayTest, ScriptErrorsStopBeforeAnythingRuns) {
    script("at 1 dump ok.json\n\nat 2 kee down W\n");
    EXPECT_EQ(replay({"--script", "s.txt"}), 2);
    EXPECT_NE(errors().find("s.txt: line 3: unknown verb 'kee'"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder + "/out/ok.json"));
    EXPECT_EQ(replay({"--frames", "0"}), 2);
    EXPECT_EQ(replay({"--dt"}), 2);
    // An empty output folder would be the file system's root.
    EXPECT_EQ(replay({"--frames", "3", "--out", ""}), 2);
    EXPECT_NE(errors().find("brimvale-replay: --out takes a folder name\nusage: brimvale-replay"), std::string::npos)
        << errors();
    // Only a regular file is a script: a folder fails, a FIFO fails instead of waiting for a writer.
    std::filesystem::create_directory(folder + "/dir.txt");
    ASSERT_EQ(mkfifo((folder + "/fifo.txt").c_str(), 0600), 0);
    for (const char* name : {"dir.txt", "fifo.txt"}) {
        EXPECT_EQ(replay({"--script", name}), 2) << name;
        EXPECT_NE(errors().find("cannot read"), std::string::npos) << name;
    }
}

// The debug keys' switches show in the dumps, so their effect can be checked without pixels.
TEST_F(ReplayTest, DumpsCarryTheDebugSwitches) {
    config("[display]\nWindowWidth=640\nWindowHeight=360\n[game]\nDebug=1\n");
    // The state after each key press builds on the row before: F6 turns the overlay off and it
    // stays off for the later rows. The selection goes 1, 2, 1, 0 and then round to 9.
    struct Switches {
        bool overlay;
        int page;
        bool physicsView;
        int selectedObject;
    };
    const struct {
        const char* key;
        Switches after;
    } steps[] = {
        {"F6", {false, 0, false, 1}},    {"F7", {false, 1, false, 1}},   {"F8", {false, 1, true, 1}},
        {"Period", {false, 1, true, 2}}, {"Comma", {false, 1, true, 1}}, {"Comma", {false, 1, true, 0}},
        {"Comma", {false, 1, true, 9}},  // wraps to the last
    };
    auto expectSwitches = [](const e2e::Json& debug, const Switches& s, const std::string& what) {
        // A fifth switch in the dump fails here until this check covers it.
        EXPECT_EQ(debug.size(), 4u) << what;
        EXPECT_EQ(debug["overlay"].isTrue(), s.overlay) << what;
        // isTrue() is false for a missing member too, so the kind shows that the switch is really
        // there.
        EXPECT_EQ(debug["overlay"].kind, e2e::Json::Kind::Bool) << what;
        EXPECT_EQ(debug["page"].num(), s.page) << what;
        EXPECT_EQ(debug["physicsView"].isTrue(), s.physicsView) << what;
        EXPECT_EQ(debug["physicsView"].kind, e2e::Json::Kind::Bool) << what;
        EXPECT_EQ(debug["selectedObject"].num(), s.selectedObject) << what;
    };
    std::string text = "at 2 dump start.json\n";
    int frame = 3;
    for (const auto& step : steps) {
        // Each step takes three frames: key down, key up, dump. The first uses frames 3, 4 and 5
        // and writes step3.json; the seventh ends at frame 23.
        text += "at " + std::to_string(frame) + " key down " + step.key + "\nat " + std::to_string(frame + 1) +
                " key up " + step.key + "\nat " + std::to_string(frame + 2) + " dump step" + std::to_string(frame) +
                ".json\n";
        frame += 3;
    }
    script(text);
    ASSERT_EQ(replay({"--script", "s.txt"}), 0);
    expectSwitches(dump("start.json")["debug"], {true, 0, false, 1}, "start");
    // Counts through the same frames again to rebuild the file names.
    frame = 3;
    for (const auto& step : steps) {
        expectSwitches(dump("step" + std::to_string(frame) + ".json")["debug"], step.after, step.key);
        frame += 3;
    }
}

TEST_F(ReplayTest, CloseInTheScriptEndsTheRun) {
    script("at 4 close\n");
    ASSERT_EQ(replay({"--script", "s.txt", "--frames", "50"}), 0);
    EXPECT_EQ(summary()["frames"].num(), 4) << summaryText();
}

// A capture or dump that is missing fails the run, though the game itself ended well.
TEST_F(ReplayTest, MissingOutputsFailTheRun) {
    // The game itself ends normally in each case, and what fails is the output. The last name has
    // 305 characters, more than the 255 bytes that common Linux file systems allow.
    const struct {
        const char* name;
        std::string script;
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {"after the close",
         "at 4 close\nat 50 dump never.json\n",
         {},
         "never.json at frame 50: the run ended after frame 4"},
        {"unwritable folder", "at 2 dump d.json\nat 2 capture c.png\n", {"--out", "/proc/brimvale-no"}, "cannot write"},
        {"name too long", "at 2 dump " + std::string(300, 'n') + ".json\n", {}, "cannot write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script(c.script);
        std::vector<std::string> args = {"--script", "s.txt", "--frames", "5"};
        // Added after the common arguments, so a case can name its own output folder.
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(replay(args), 3);
        EXPECT_NE(errors().find(c.error), std::string::npos) << errors();
        EXPECT_EQ(summary()["exitCode"].num(), 0) << "the game's own code stays 0";
    }
}

}  // namespace
