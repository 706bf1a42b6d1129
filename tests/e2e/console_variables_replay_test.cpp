// Console variables through the replay tool: set in the console, felt by the simulation, refused
// when they are no good, and carried by the state dump.
#include "fixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Tests console variables by typing into the console as a player would and measuring the effect in
// state dumps. entered() builds the key events for one console session and moves the caller's
// frame counter past it, so the events that follow can be placed relative to that counter. The
// physical tests run the same scene with and without a changed variable and compare heights or
// clocks; the others read the console's lines, its input or the dump's "variables" part, which
// holds only values that differ from their defaults.
struct VariablesReplay : e2e::ReplayFixture {
    void SetUp() override { config(e2e::kSmallDeveloperWindow); }

    // Opens the console at frame `at`, enters the lines three frames apart and closes it again;
    // `at` ends on the first frame after.
    // One script line (appended piece by piece: GCC 12 warns on "at " + n).
    static std::string eventLine(int frame, const std::string& what) {
        return std::string("at ").append(std::to_string(frame)).append(" ").append(what).append("\n");
    }
    // A session takes 4 frames plus 3 for each line. From at = 100 with one line: console key at
    // 100 and 101, text at 102, Enter at 103 and 104, console key again at 105 and 106, and `at`
    // ends on 107.
    static std::string entered(int& at, const std::vector<std::string>& lines) {
        std::string s;
        auto event = [&s](int frame, const std::string& what) { s += VariablesReplay::eventLine(frame, what); };
        event(at, "key down Oem3");
        event(at + 1, "key up Oem3");
        at += 2;
        for (const std::string& line : lines) {
            event(at, "type \"" + line + "\"");
            event(at + 1, "key down Enter");
            event(at + 2, "key up Enter");
            at += 3;
        }
        event(at, "key down Oem3");
        event(at + 1, "key up Oem3");
        at += 2;
        return s;
    }
    // Both ends are included: first 149, last 260 and prefix "j" give j149.json to j260.json.
    static std::string dumpsFrom(int first, int last, const std::string& prefix) {
        std::string s;
        for (int f = first; f <= last; ++f)
            s += eventLine(f, std::string("dump ").append(prefix).append(std::to_string(f)).append(".json"));
        return s;
    }
};

// The highest the player gets after a jump at frame 150, above where it stood.
double jumpRise(VariablesReplay& test, const std::vector<std::string>& lines) {
    // The session is over well before the jump at 150. With no lines the console is still opened
    // and closed, so the runs being compared differ only in what was typed.
    int at = 100;
    std::string s = VariablesReplay::entered(at, lines);
    s += "at 150 key down Space\nat 151 key up Space\n" + VariablesReplay::dumpsFrom(149, 260, "j");
    // EXPECT and not ASSERT, because the fatal form returns without a value and so cannot be used
    // in a function returning double.
    EXPECT_EQ(test.replay(s, 261), 0) << test.errors();
    // Frame 149 is the last before the key goes down, so it gives the height at rest.
    const double standing = test.dump("j149.json")["player"]["position"][1].num();
    double highest = standing;
    for (int f = 150; f <= 260; ++f)
        highest = std::max(
            highest,
            test.dump(std::string("j").append(std::to_string(f)).append(".json"))["player"]["position"][1].num());
    return highest - standing;
}

TEST_F(VariablesReplay, AHigherJumpSpeedReachesTheBallisticApex) {
    // v^2 / 2g with g = 10: 1.25 m at the default 5 m/s, 3.2 m at 8 m/s.
    EXPECT_NEAR(jumpRise(*this, {}), 1.25, 0.08);
    EXPECT_NEAR(jumpRise(*this, {"player.jumpSpeed 8"}), 3.2, 0.12);
    // The second run has overwritten the first one's dumps, so this reads the run with the speed
    // set to 8.
    EXPECT_EQ(dump("j260.json")["variables"]["player.jumpSpeed"].num(), 8);
}

TEST_F(VariablesReplay, LowerGravitySlowsAFallingCube) {
    // A cube dropped from 20 m, then one second: the fall beyond its starting speed is g / 2.
    auto fallBeyondStartingSpeed = [this](const std::vector<std::string>& lines) {
        int at = 100;
        std::vector<std::string> all = lines;
        // Spawned last, so the gravity is already changed when the cube appears.
        all.push_back("spawn cube 1 8 20 8");
        std::string s = entered(at, all);
        s += VariablesReplay::eventLine(at, "dump start.json") + VariablesReplay::eventLine(at + 60, "dump end.json");
        EXPECT_EQ(replay(s, at + 61), 0) << errors();
        // The level's own objects take indices 0 to 9, so the cube is number 10.
        const e2e::Json start = dump("start.json")["objects"][10], end = dump("end.json")["objects"][10];
        // A falling cube has a negative vertical velocity, so adding it takes off the distance
        // that speed alone covers in one second. Starting at -1 m/s with g = 10, the cube falls 6
        // m and 6 - 1 leaves 5, which is g / 2.
        return start["position"][1].num() - end["position"][1].num() + start["linearVelocity"][1].num();
    };
    // The dumps show the motion states, which Bullet interpolates between its fixed steps: the
    // figure lands within a tenth of g / 2, and in proportion to g.
    const double normal = fallBeyondStartingSpeed({});
    const double low = fallBeyondStartingSpeed({"physics.gravity -2"});
    EXPECT_NEAR(normal, 5.0, 0.5);
    EXPECT_NEAR(low, 1.0, 0.1);
    // An error in proportion to g cancels in the ratio, which allows a tighter bound than the two
    // figures above.
    EXPECT_NEAR(normal / low, 5.0, 0.05);
}

TEST_F(VariablesReplay, BadValuesAreRefusedAndChangeNothing) {
    int at = 10;
    // The last line gives no value, so it asks for the variable's state and shows that 2 is still
    // in force.
    std::string s =
        entered(at, {"player.walkSpeed nan", "player.walkSpeed 1e9", "player.walkSpeed abc", "player.walkSpeed"});
    ASSERT_EQ(replay(s + VariablesReplay::eventLine(at, "dump d.json"), at + 1), 0) << errors();
    const e2e::Json d = dump("d.json");
    EXPECT_FALSE(d["variables"].exists());
    std::vector<std::string> replies;
    // The echoed commands name the variable too, so lines with ">> " are skipped. Cutting at the
    // last "&#" drops the colour left pending by the line before: "&#05&#03'nan'" becomes
    // "&#03'nan'".
    for (const std::string& line : d["console"]["lines"].strings())
        if (line.find(">> ") == std::string::npos && line.find("player.walkSpeed") != std::string::npos)
            replies.push_back(line.substr(line.rfind("&#")));
    EXPECT_EQ(replies, (std::vector<std::string>{
                           "&#03'nan' is not a finite number: player.walkSpeed stays 2",
                           "&#03'1e9' is out of range: player.walkSpeed takes 0 to 50 and stays 2",
                           "&#03'abc' is not a number: player.walkSpeed stays 2",
                           "&#00player.walkSpeed 2 (default 2, 0 to 50): walking speed on the ground, m/s",
                       }));
}

TEST_F(VariablesReplay, TimescaleSlowsTheSimulationButNotTheFrames) {
    int at = 40;
    // These two dumps come before the console opens at 40 and measure normal speed. The slow pair
    // is also 20 frames apart, at 57 and 77, so the ratio of the two spans is the timescale
    // itself.
    std::string s = eventLine(10, "dump d10.json") + eventLine(30, "dump d30.json");
    s += entered(at, {"timescale 0.5"});
    s += eventLine(at + 10, "dump s0.json") + eventLine(at + 30, "dump s1.json");
    ASSERT_EQ(replay(s, at + 31), 0) << errors();
    const double normal = dump("d30.json")["platformTime"].num() - dump("d10.json")["platformTime"].num();
    const double slow = dump("s1.json")["platformTime"].num() - dump("s0.json")["platformTime"].num();
    ASSERT_GT(normal, 0);
    EXPECT_NEAR(slow / normal, 0.5, 1e-6);
    EXPECT_EQ(dump("s1.json")["timer"]["frameDelta"].num(), dump("d30.json")["timer"]["frameDelta"].num());
}

TEST_F(VariablesReplay, ResetAllTakesTheVariablesOutOfTheDump) {
    int at = 10;
    std::string s = entered(at, {"timescale 0.5", "camera.wobble off"});
    s += VariablesReplay::eventLine(at, "dump set.json");
    // The second session opens on frame 20, the same frame as the dump of set.json, but "reset
    // all" is not entered until frame 23, so that dump still shows both values.
    int later = at;
    s += entered(later, {"reset all"});
    s += VariablesReplay::eventLine(later, "dump reset.json");
    ASSERT_EQ(replay(s, later + 1), 0) << errors();
    const e2e::Json set = dump("set.json")["variables"];
    EXPECT_EQ(set["timescale"].num(), 0.5);
    // The kind is checked as well, so that "off" is seen to be stored as a Bool and not just as
    // something that is not true.
    EXPECT_EQ(set["camera.wobble"].kind, e2e::Json::Kind::Bool);
    EXPECT_FALSE(set["camera.wobble"].isTrue());
    EXPECT_EQ(set.size(), 2u);
    EXPECT_FALSE(dump("reset.json")["variables"].exists());
}

TEST_F(VariablesReplay, HelpListsTheCommandsAndTheVariables) {
    int at = 10;
    std::string s = entered(at, {"help"});
    ASSERT_EQ(replay(s + VariablesReplay::eventLine(at, "dump d.json"), at + 1), 0) << errors();
    // Joined with newlines, so the searches below do not depend on the order of the list, yet a
    // match cannot run across two lines.
    std::string all;
    for (const std::string& line : dump("d.json")["console"]["lines"].strings()) all += line + "\n";
    EXPECT_NE(all.find("&#05  spawn&#00  creates objects"), std::string::npos) << all;
    EXPECT_NE(all.find("&#05  player.jumpSpeed&#00  upward speed at take-off, m/s"), std::string::npos) << all;
}

TEST_F(VariablesReplay, TabCompletesTheWordUnderTheCaret) {
    ASSERT_EQ(replay("at 2 key down Oem3\nat 3 key up Oem3\nat 5 type \"pla\"\n"
                     "at 6 key down Tab\nat 7 key up Tab\nat 8 dump d.json\n",
                     9),
              0)
        << errors();
    const e2e::Json console = dump("d.json")["console"];
    // Several variables begin with "player.", so completion stops at the part they share, with the
    // caret after its 7 characters. Enter is never pressed, which leaves the text in the input for
    // the dump.
    EXPECT_EQ(console["input"].str(), "player.");
    EXPECT_EQ(console["caret"].num(), 7);
}

}  // namespace
