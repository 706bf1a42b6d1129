// Input end to end: replay scripts drive keys, mouse and pads through the real device path, and
// the state dumps show the bindings frame by frame and the game states they cause.
#include "core/game_state.h"
#include "fixture.h"
#include "world/world.h"

#include <map>

namespace {

struct InputReplayTest : e2e::ReplayFixture {
    void config(const std::string& extra) const { ReplayFixture::config(e2e::kSmallWindow + extra); }

    // Runs the script with a dump at every listed frame; returns each dump by frame.
    std::map<int, e2e::Json> replayWithDumps(std::string text, const std::vector<int>& dumpFrames, int frames) const {
        for (int f : dumpFrames) {
            const std::string n = std::to_string(f);
            text.append("at ").append(n).append(" dump f").append(n).append(".json\n");  // GCC 12 warns on "at " + n
        }
        EXPECT_EQ(replay(text, frames), 0) << errors();
        std::map<int, e2e::Json> dumps;
        for (int f : dumpFrames) dumps[f] = dump(std::string("f").append(std::to_string(f)).append(".json"));
        return dumps;
    }
};

TEST_F(InputReplayTest, ForwardKeyFrameByFrameAndMouseMotion) {
    std::vector<int> frames;
    for (int f = 4; f <= 21; ++f) frames.push_back(f);
    const auto dumps = replayWithDumps("at 10 key down W\nat 20 key up W\nat 5 mouse move 5 0\n", frames, 22);
    for (int f = 9; f <= 21; ++f) {
        const char* expected = f == 10 ? "Pressed" : f < 10 || f == 21 ? "Up" : f == 20 ? "Released" : "Held";
        EXPECT_EQ(dumps.at(f)["bindings"]["keyboard"][13].str(), expected) << "frame " << f;
    }
    // The motion counts at once in the totals; the delta the update reads lags one frame.
    const struct {
        int frame;
        double total, delta;
    } mouse[] = {{4, 0, 0}, {5, 5, 0}, {6, 5, 5}, {7, 5, 0}};
    for (const auto& m : mouse) {
        const e2e::Json bindings = dumps.at(m.frame)["bindings"];
        EXPECT_EQ(bindings["mouseTotals"]["x"].num(), m.total) << "frame " << m.frame;
        EXPECT_EQ(bindings["mouseDeltas"]["x"].num(), m.delta) << "frame " << m.frame;
    }
}

TEST_F(InputReplayTest, EscapePauseAndTheConsoleKey) {
    struct Case {
        const char* name;
        const char* config;
        const char* script;
        std::vector<std::pair<int, int>> states;  // frame, gameState
        int framesRun;                            // 0: ran to the end (30)
        std::vector<std::pair<int, bool>> consoleOpen = {};
    };
    const Case cases[] = {
        {"P toggles Paused",
         "",
         "at 5 key down P\nat 6 key up P\nat 10 key down P\nat 11 key up P\n",
         {{4, core::Running}, {5, core::Paused}, {9, core::Paused}, {10, core::Running}},
         0},
        {"first Escape asks, second quits",
         "",
         "at 5 key down Escape\nat 6 key up Escape\nat 10 key down Escape\nat 11 key up Escape\n",
         {{4, core::Running}, {5, core::ExitPending}, {9, core::ExitPending}},
         11},
        {"Escape quits at once in Debug mode", "[game]\nDebug=1\n", "at 5 key down Escape\n", {{4, core::Running}}, 6},
        {"the console key toggles the console, which holds Escape and P back",
         "[game]\nDebug=1\n",
         "at 5 key down Grave\nat 6 key up Grave\nat 7 key down Escape\nat 8 key down P\n"
         "at 10 key down Grave\nat 11 key up Grave\n",
         {{7, core::Running}, {8, core::Running}, {11, core::Running}},
         0,
         {{4, false}, {5, true}, {9, true}, {10, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config(c.config);
        std::vector<int> frames;
        for (const auto& s : c.states) frames.push_back(s.first);
        for (const auto& o : c.consoleOpen) frames.push_back(o.first);
        const auto dumps = replayWithDumps(c.script, frames, 30);
        for (const auto& [frame, state] : c.states)
            EXPECT_EQ(dumps.at(frame)["gameState"].num(), state) << "frame " << frame;
        for (const auto& [frame, open] : c.consoleOpen)
            EXPECT_EQ(dumps.at(frame)["consoleOpen"].isTrue(), open) << "frame " << frame;
        // The quit message ends the loop after the frame that removes it.
        EXPECT_EQ(summary()["frames"].num(), c.framesRun ? c.framesRun : 30) << summaryText();
    }
}

// A tap shorter than a frame: its press and release reach the same pump. The frame still sees
// the press, whatever the key or button.
TEST_F(InputReplayTest, APressAndReleaseInsideOneFrameStillActs) {
    struct Case {
        const char* name;
        const char* config;
        const char* script;
        int before, after;   // dump frames around the tap
        const char* member;  // top-level, or in "player"
        double beforeValue, afterValue;
    };
    const Case cases[] = {
        {"P pauses", "", "at 5 key down P\nat 5 key up P\n", 4, 5, "gameState", core::Running, core::Paused},
        {"P again unpauses", "", "at 5 key down P\nat 5 key up P\nat 8 key down P\nat 8 key up P\n", 7, 8, "gameState",
         core::Paused, core::Running},
        {"Escape asks", "", "at 5 key down Escape\nat 5 key up Escape\n", 4, 5, "gameState", core::Running,
         core::ExitPending},
        {"the console key opens the console", "[game]\nDebug=1\n", "at 5 key down Grave\nat 5 key up Grave\n", 4, 5,
         "consoleOpen", 0, 1},
        {"Space jumps", "", "at 60 key down Space\nat 60 key up Space\n", 59, 61, "moveState", world::Grounded,
         world::Airborne},
        {"pad A jumps", "", "at 50 pad 0 connect\nat 60 pad 0 button a down\nat 60 pad 0 button a up\n", 59, 61,
         "moveState", world::Grounded, world::Airborne},
    };
    // A number, or a flag as 0 and 1.
    const auto valueOf = [](const e2e::Json& dump, const std::string& member) {
        const e2e::Json& v = member == "moveState" ? dump["player"][member] : dump[member];
        return v.kind == e2e::Json::Kind::Bool ? (v.boolean ? 1.0 : 0.0) : v.num();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config(c.config);
        const auto dumps = replayWithDumps(c.script, {c.before, c.after}, c.after + 2);
        EXPECT_EQ(valueOf(dumps.at(c.before), c.member), c.beforeValue);
        EXPECT_EQ(valueOf(dumps.at(c.after), c.member), c.afterValue);
    }
}

TEST_F(InputReplayTest, PadConnectPressReleaseAndUnplug) {
    const auto dumps = replayWithDumps(
        "at 5 pad 0 connect\nat 10 pad 0 button a down\nat 10 pad 0 stick left 16384 0\n"
        "at 15 pad 0 button a up\nat 20 pad 0 disconnect\n",
        {4, 6, 10, 11, 15, 16, 20}, 22);
    const struct {
        int frame;
        const char* a;
        bool connected;
    } rows[] = {
        {4, "Inactive", false}, {6, "Up", true},  {10, "Pressed", true},   {11, "Held", true},
        {15, "Released", true}, {16, "Up", true}, {20, "Inactive", false},
    };
    for (const auto& r : rows) {
        const e2e::Json bindings = dumps.at(r.frame)["bindings"];
        EXPECT_EQ(bindings["controllers"][0][6].str(), r.a) << "frame " << r.frame;
        EXPECT_EQ(bindings["controllersConnected"][0].isTrue(), r.connected) << "frame " << r.frame;
        EXPECT_EQ(bindings["controllersConnected"][0].kind, e2e::Json::Kind::Bool) << "frame " << r.frame;
    }
    EXPECT_NEAR(dumps.at(10)["bindings"]["sticks"][0]["lx"].num(), 0.16666, 0.00001);
}

// A pad pulled out with its right stick held over must not leave the camera turning.
TEST_F(InputReplayTest, StickHeldThroughAnUnplugStopsTheCamera) {
    const auto dumps = replayWithDumps("at 2 pad 0 connect\nat 3 pad 0 stick right 32767 0\nat 12 pad 0 disconnect\n",
                                       {8, 14, 30, 60}, 62);
    const auto yawOf = [](const e2e::Json& dump) { return dump["camera"]["yaw"].num(); };
    ASSERT_TRUE(dumps.at(14)["camera"]["yaw"].exists());
    EXPECT_NE(yawOf(dumps.at(8)), yawOf(dumps.at(14)));  // the held stick turned it
    EXPECT_EQ(yawOf(dumps.at(14)), yawOf(dumps.at(30)));
    EXPECT_EQ(yawOf(dumps.at(14)), yawOf(dumps.at(60)));
}

}  // namespace
