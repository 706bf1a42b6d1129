// "save" and "load" through the replay tool: a round trip that plays the same input again, and
// files that are refused with the running world left as it was.
#include "fixture.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Tests saving and loading the world by running console scripts in the replay tool and judging the
// result from state dumps. The set-up gives the test its own copy of the program and writes small
// .cfg files under Scripts/, which the replay script fires at chosen frames with "exec NAME", so
// no test here has to type into the console. One test compares the world after a save with the
// world after a load, one follows changed variables through a save, and one compares a run with
// refused loads against a run without them.
struct SaveReplay : e2e::ReplayFixture {
    void SetUp() override {
        config(e2e::kSmallDeveloperWindow);
        copyProgram();  // Scripts/ and Saves/ beside a program of its own
        // Has to come before the first scriptFile() call: an ofstream creates a file but not the
        // folder it goes in.
        std::filesystem::create_directory(folder + "/Scripts");
        // Seven cubes, six of them at one point; with the level's own ten objects they make the 17
        // the round trip expects.
        scriptFile("setup", "spawn cube 6 0.5 4 0.5\nspawn cube 1 -2 1 3\n");
        scriptFile("save", "save s1\n");
        scriptFile("load", "load s1\n");
    }
    void scriptFile(const std::string& name, const std::string& text) const {
        std::ofstream(folder + "/Scripts/" + name + ".cfg", std::ios::trunc | std::ios::binary) << text;
    }
    static std::string event(int frame, const std::string& what) {
        return std::string("at ").append(std::to_string(frame)).append(" ").append(what).append("\n");
    }
    // A walk, a turn of the mouse and a jump, `from` frames on.
    static std::string play(int from) {
        // The mouse turns while W is still held, so the walk bends. Both keys are up again by from
        // + 121, so a second play() starts with none held.
        return event(from + 10, "key down W") + event(from + 70, "mouse move 40 0") + event(from + 90, "key up W") +
               event(from + 120, "key down Space") + event(from + 121, "key up Space");
    }
    std::string lastLine(const e2e::Json& dump) const {
        const std::vector<std::string> lines = dump["console"]["lines"].strings();
        return lines.empty() ? "" : lines.back();
    }
};

TEST_F(SaveReplay, LoadPlaysTheSameInputToTheSameState) {
    const int f = 150;  // boxes still falling, the platforms moving
    // Both dumps lie 300 frames after their starting point: save at 150 and dump at 450, load at
    // 451 and dump at 751. The input is shifted by the same 301 frames, so it meets the restored
    // world at the same offsets.
    std::string s = event(20, "exec setup") + event(f, "exec save") + play(f) + event(f + 300, "dump a.json");
    s += event(f + 301, "exec load") + play(f + 301) + event(f + 601, "dump b.json");
    ASSERT_EQ(replay(s, f + 602), 0) << errors();
    const e2e::Json a = dump("a.json"), b = dump("b.json");
    // "exec" adds its own line after the replies of the commands it ran, so this one is last. The
    // first colour code is the one left pending by the line before.
    EXPECT_EQ(lastLine(b), "&#01&#01Ran Scripts/load.cfg");
    ASSERT_EQ(a["objects"].size(), 17u);
    ASSERT_EQ(b["objects"].size(), a["objects"].size());
    // One figure over every object and axis, so the report gives the size of the drift instead of
    // a failure per coordinate.
    double worst = 0;
    for (size_t i = 0; i < a["objects"].size(); ++i) {
        const std::vector<double> pa = a["objects"][i]["position"].numbers(),
                                  pb = b["objects"][i]["position"].numbers();
        ASSERT_EQ(pa.size(), 3u);
        ASSERT_EQ(pb.size(), 3u);
        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::fabs(pa[k] - pb[k]));
    }
    EXPECT_LT(worst, 1e-4) << "largest position difference, m";
    RecordProperty("largestDifference", std::to_string(worst));
    EXPECT_EQ(a["player"]["moveState"].num(), b["player"]["moveState"].num());
    EXPECT_EQ(a["player"]["currentClip"].num(), b["player"]["currentClip"].num());
    EXPECT_NEAR(a["player"]["animTime"].num(), b["player"]["animTime"].num(), 1e-9);
    EXPECT_NEAR(a["platformTime"].num(), b["platformTime"].num(), 1e-9);
    EXPECT_NEAR(a["camera"]["yaw"].num(), b["camera"]["yaw"].num(), 1e-6);
}

TEST_F(SaveReplay, SavesCarryTheChangedVariables) {
    // "reset all" between the save and the load puts the defaults back; without it the values
    // would still be set even if the load did nothing.
    scriptFile("tune", "player.jumpSpeed 8\ntimescale 0.5\nsave tuned\nreset all\nload tuned\n");
    ASSERT_EQ(replay(event(5, "exec tune") + event(6, "dump d.json"), 7), 0) << errors();
    const e2e::Json d = dump("d.json");
    EXPECT_EQ(d["variables"]["player.jumpSpeed"].num(), 8);
    EXPECT_EQ(d["variables"]["timescale"].num(), 0.5);
    EXPECT_TRUE(std::filesystem::exists(folder + "/Saves/tuned.json"));
    // No temporary file may remain beside the finished save.
    EXPECT_FALSE(std::filesystem::exists(folder + "/Saves/tuned.json.tmp"));
}

TEST_F(SaveReplay, BrokenFilesAndPathsAreRefusedAndTheWorldGoesOnUntouched) {
    std::filesystem::create_directory(folder + "/Saves");
    // A save cut short, and one whose object has a mass that is no number.
    ASSERT_EQ(replay(event(20, "exec setup") + event(30, "exec save"), 31), 0) << errors();
    std::string whole = file("Saves/s1.json");
    ASSERT_GT(whole.size(), 1000u);
    std::ofstream(folder + "/Saves/cut.json", std::ios::binary) << whole.substr(0, whole.size() / 2);
    const std::string mass = "\"mass\": 10.0";
    const size_t at = whole.rfind(mass);
    ASSERT_NE(at, std::string::npos) << whole.substr(0, 400);
    // Only the value is swapped, so the file is still well-formed JSON and the refusal has to come
    // from the check of the field, not from the parser.
    std::ofstream(folder + "/Saves/bad.json", std::ios::binary)
        << whole.substr(0, at) + "\"mass\": \"heavy\"" + whole.substr(at + mass.size());
    scriptFile("tries", "load ../../etc/passwd\n");
    scriptFile("cut", "load cut\n");
    scriptFile("bad", "load bad\n");
    scriptFile("missing", "load nothing\n");

    // The same run with and without the refused loads: the same world after them.
    const std::string base = event(20, "exec setup") + event(200, "dump end.json");
    ASSERT_EQ(replay(base, 201), 0) << errors();
    // Read before the next replay, which writes its own end.json over this one.
    const std::string untouched = e2e::readFile(folder + "/out/end.json");
    ASSERT_EQ(
        replay(event(20, "exec setup") + event(60, "exec tries") + event(61, "dump r1.json") + event(70, "exec cut") +
                   event(71, "dump r2.json") + event(80, "exec bad") + event(81, "dump r3.json") +
                   event(90, "exec missing") + event(91, "dump r4.json") + event(200, "dump end.json"),
               201),
        0)
        << errors();
    // The load's reply is the line before last, since the line "exec" adds comes after it.
    auto reply = [this](const std::string& name) {
        const std::vector<std::string> lines = dump(name)["console"]["lines"].strings();
        return lines.size() < 2 ? "" : lines[lines.size() - 2];
    };
    EXPECT_EQ(reply("r1.json"), "&#05&#03'../../etc/passwd' is not a plain name (letters, digits, '-' and '_' only)");
    EXPECT_EQ(reply("r2.json"), "&#05&#03Cannot load Saves/cut.json: not JSON (truncated or broken); nothing changed");
    // rfind with position 0 can match only at the start, so this tests a prefix. The object's
    // index is left open, as it depends on which mass was replaced.
    EXPECT_EQ(reply("r3.json").rfind("&#05&#03Cannot load Saves/bad.json: objects[", 0), 0u) << reply("r3.json");
    EXPECT_NE(reply("r3.json").find("].mass: not a number; nothing changed"), std::string::npos) << reply("r3.json");
    EXPECT_EQ(reply("r4.json").rfind("&#05&#03Cannot load Saves/nothing.json: ", 0), 0u) << reply("r4.json");
    // Everything after the console's part (bindings, objects, camera, player, clocks) is as in
    // the run without them.
    const std::string refused = e2e::readFile(folder + "/out/end.json");
    const size_t from = untouched.find("\"bindings\"");
    ASSERT_NE(from, std::string::npos);
    // Compared as text to the end of the file. The console's part has to be left out, because the
    // refusals themselves are listed there.
    EXPECT_EQ(refused.substr(refused.find("\"bindings\"")), untouched.substr(from));
}

}  // namespace
