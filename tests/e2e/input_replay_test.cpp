// Input end to end: replay scripts drive keys, mouse and pads through the real device path, and
// the state dumps show the bindings frame by frame and the game states they cause.
#include "process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

struct InputReplayTest : ::testing::Test {
    e2e::ScratchFolder scratch{"input"};
    const std::string& folder = scratch.path;

    void SetUp() override {
        config("");
    }

    void config(const std::string& extra) const {
        std::ofstream(folder + "/config.ini") << "[display]\nWindowWidth=320\nWindowHeight=180\n" << extra;
    }
    // Runs the script with a dump at every listed frame; returns each dump's text by frame.
    std::map<int, std::string> replay(std::string script, const std::vector<int>& dumpFrames, int frames,
                                      std::string* summary = nullptr) const {
        for (int f : dumpFrames) script += "at " + std::to_string(f) + " dump f" + std::to_string(f) + ".json\n";
        std::ofstream(folder + "/s.txt") << script;
        const int code = e2e::run(folder, e2e::buildPath("brimvale-replay"),
                                  {"--frames", std::to_string(frames), "--script", "s.txt"});
        EXPECT_EQ(code, 0) << e2e::readFile(folder + "/stderr.txt");
        std::map<int, std::string> dumps;
        for (int f : dumpFrames) dumps[f] = e2e::readFile(folder + "/out/f" + std::to_string(f) + ".json");
        if (summary) *summary = e2e::readFile(folder + "/stdout.txt");
        return dumps;
    }
};

// The quoted items of the flat array that starts right after marker.
std::vector<std::string> arrayAfter(const std::string& json, const std::string& marker) {
    std::vector<std::string> items;
    size_t pos = json.find(marker);
    if (pos == std::string::npos) return items;
    pos += marker.size();
    const size_t end = json.find(']', pos);
    while (pos < end) {
        const size_t open = json.find('"', pos);
        if (open == std::string::npos || open > end) break;
        const size_t close = json.find('"', open + 1);
        items.push_back(json.substr(open + 1, close - open - 1));
        pos = close + 1;
    }
    return items;
}

std::string keyboardSlot(const std::string& dump, size_t slot) {
    const auto states = arrayAfter(dump, "\"keyboard\":[");
    return slot < states.size() ? states[slot] : "(missing)";
}

std::string padButton(const std::string& dump, size_t position) {
    const auto states = arrayAfter(dump, "\"controllers\":[[");
    return position < states.size() ? states[position] : "(missing)";
}

TEST_F(InputReplayTest, ForwardKeyFrameByFrameAndMouseMotion) {
    std::vector<int> frames;
    for (int f = 4; f <= 21; ++f) frames.push_back(f);
    const auto dumps = replay("at 10 key down W\nat 20 key up W\nat 5 mouse move 5 0\n", frames, 22);
    for (int f = 9; f <= 21; ++f) {
        const char* expected = f == 10 ? "Pressed" : f < 10 || f == 21 ? "Up" : f == 20 ? "Released" : "Held";
        EXPECT_EQ(keyboardSlot(dumps.at(f), 13), expected) << "frame " << f;
    }
    // The motion counts at once in the totals; the delta the update reads lags one frame.
    const struct {
        int frame;
        const char* totals;
        const char* deltas;
    } mouse[] = {
        {4, "\"mouseTotals\":{\"x\":0,", "\"mouseDeltas\":{\"x\":0,"},
        {5, "\"mouseTotals\":{\"x\":5,", "\"mouseDeltas\":{\"x\":0,"},
        {6, "\"mouseTotals\":{\"x\":5,", "\"mouseDeltas\":{\"x\":5,"},
        {7, "\"mouseTotals\":{\"x\":5,", "\"mouseDeltas\":{\"x\":0,"},
    };
    for (const auto& m : mouse) {
        EXPECT_NE(dumps.at(m.frame).find(m.totals), std::string::npos) << m.frame << ": " << dumps.at(m.frame);
        EXPECT_NE(dumps.at(m.frame).find(m.deltas), std::string::npos) << m.frame << ": " << dumps.at(m.frame);
    }
}

TEST_F(InputReplayTest, EscapePauseAndTheConsoleKey) {
    struct Case {
        const char* name;
        const char* config;
        const char* script;
        std::vector<std::pair<int, int>> states;  // frame, gameState
        int framesRun;                            // 0: ran to the end (30)
        std::vector<std::pair<int, const char*>> consoleOpen = {};
    };
    const Case cases[] = {
        {"P toggles Paused", "",
         "at 5 key down P\nat 6 key up P\nat 10 key down P\nat 11 key up P\n",
         {{4, 17}, {5, 21}, {9, 21}, {10, 17}}, 0},
        {"first Escape asks, second quits", "",
         "at 5 key down Escape\nat 6 key up Escape\nat 10 key down Escape\nat 11 key up Escape\n",
         {{4, 17}, {5, 19}, {9, 19}}, 11},
        {"Escape quits at once in Debug mode", "[game]\nDebug=1\n", "at 5 key down Escape\n", {{4, 17}}, 6},
        {"the console key toggles the console, which holds Escape and P back", "[game]\nDebug=1\n",
         "at 5 key down Grave\nat 6 key up Grave\nat 7 key down Escape\nat 8 key down P\n"
         "at 10 key down Grave\nat 11 key up Grave\n",
         {{7, 17}, {8, 17}, {11, 17}},
         0,
         {{4, "false"}, {5, "true"}, {9, "true"}, {10, "false"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config(c.config);
        std::vector<int> frames;
        for (const auto& s : c.states) frames.push_back(s.first);
        for (const auto& o : c.consoleOpen) frames.push_back(o.first);
        std::string summary;
        const auto dumps = replay(c.script, frames, 30, &summary);
        for (const auto& [frame, state] : c.states)
            EXPECT_NE(dumps.at(frame).find("\"gameState\":" + std::to_string(state) + ","), std::string::npos)
                << "frame " << frame << ": " << dumps.at(frame).substr(0, 80);
        for (const auto& [frame, open] : c.consoleOpen)
            EXPECT_NE(dumps.at(frame).find(std::string("\"consoleOpen\":") + open), std::string::npos)
                << "frame " << frame;
        // The quit message ends the loop after the frame that removes it.
        const std::string frames_run = "{\"frames\":" + std::to_string(c.framesRun ? c.framesRun : 30) + ",";
        EXPECT_NE(summary.find(frames_run), std::string::npos) << summary;
    }
}

// A tap shorter than a frame: its press and release reach the same pump. The frame still sees
// the press, whatever the key or button.
TEST_F(InputReplayTest, APressAndReleaseInsideOneFrameStillActs) {
    struct Case {
        const char* name;
        const char* config;
        const char* script;
        int before, after;                // dump frames around the tap
        std::string beforeText, afterText;  // expected in the dumps
    };
    const Case cases[] = {
        {"P pauses", "", "at 5 key down P\nat 5 key up P\n", 4, 5, "\"gameState\":17,", "\"gameState\":21,"},
        {"P again unpauses", "", "at 5 key down P\nat 5 key up P\nat 8 key down P\nat 8 key up P\n", 7, 8,
         "\"gameState\":21,", "\"gameState\":17,"},
        {"Escape asks", "", "at 5 key down Escape\nat 5 key up Escape\n", 4, 5, "\"gameState\":17,",
         "\"gameState\":19,"},
        {"the console key opens the console", "[game]\nDebug=1\n", "at 5 key down Grave\nat 5 key up Grave\n", 4, 5,
         "\"consoleOpen\":false", "\"consoleOpen\":true"},
        {"Space jumps", "", "at 60 key down Space\nat 60 key up Space\n", 59, 61, "\"moveState\":0,",
         "\"moveState\":2,"},
        {"pad A jumps", "", "at 50 pad 0 connect\nat 60 pad 0 button a down\nat 60 pad 0 button a up\n", 59, 61,
         "\"moveState\":0,", "\"moveState\":2,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config(c.config);
        const auto dumps = replay(c.script, {c.before, c.after}, c.after + 2);
        EXPECT_NE(dumps.at(c.before).find(c.beforeText), std::string::npos) << dumps.at(c.before);
        EXPECT_NE(dumps.at(c.after).find(c.afterText), std::string::npos) << dumps.at(c.after);
    }
}

TEST_F(InputReplayTest, PadConnectPressReleaseAndUnplug) {
    const auto dumps = replay("at 5 pad 0 connect\nat 10 pad 0 button a down\nat 10 pad 0 stick left 16384 0\n"
                              "at 15 pad 0 button a up\nat 20 pad 0 disconnect\n",
                              {4, 6, 10, 11, 15, 16, 20}, 22);
    const struct {
        int frame;
        const char* a;
        const char* connected;
    } rows[] = {
        {4, "Inactive", "[false,"}, {6, "Up", "[true,"},        {10, "Pressed", "[true,"}, {11, "Held", "[true,"},
        {15, "Released", "[true,"}, {16, "Up", "[true,"},       {20, "Inactive", "[false,"},
    };
    for (const auto& r : rows) {
        const std::string& dump = dumps.at(r.frame);
        EXPECT_EQ(padButton(dump, 6), r.a) << "frame " << r.frame;
        EXPECT_NE(dump.find(std::string("\"controllersConnected\":") + r.connected), std::string::npos)
            << "frame " << r.frame;
    }
    EXPECT_NE(dumps.at(10).find("\"sticks\":[{\"lx\":0.16666"), std::string::npos) << dumps.at(10);
}

// A pad pulled out with its right stick held over must not leave the camera turning.
TEST_F(InputReplayTest, StickHeldThroughAnUnplugStopsTheCamera) {
    const auto dumps = replay("at 2 pad 0 connect\nat 3 pad 0 stick right 32767 0\nat 12 pad 0 disconnect\n",
                              {8, 14, 30, 60}, 62);
    const auto yawOf = [](const std::string& dump) {
        const size_t at = dump.find("\"yaw\":");
        return at == std::string::npos ? std::string() : dump.substr(at, dump.find(',', at) - at);
    };
    ASSERT_FALSE(yawOf(dumps.at(14)).empty()) << dumps.at(14);
    EXPECT_NE(yawOf(dumps.at(8)), yawOf(dumps.at(14)));  // the held stick turned it
    EXPECT_EQ(yawOf(dumps.at(14)), yawOf(dumps.at(30)));
    EXPECT_EQ(yawOf(dumps.at(14)), yawOf(dumps.at(60)));
}

}  // namespace
