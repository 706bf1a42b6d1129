// "exec" through the replay tool: a script's lines run as if typed, from the console or from
// the replay script, stopping at the first line that fails.
#include "fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct ExecReplay : e2e::ReplayFixture {
    void SetUp() override {
        config(e2e::kSmallDeveloperWindow);
        copyProgram();  // Scripts/ beside a program of its own
        std::filesystem::create_directory(folder + "/Scripts");
    }
    void scriptFile(const std::string& name, const std::string& text) const {
        std::ofstream(folder + "/Scripts/" + name + ".cfg", std::ios::trunc | std::ios::binary) << text;
    }
    // The console's lines from the first echo of `from` on, without their colour codes.
    std::vector<std::string> linesFrom(const e2e::Json& dump, const std::string& from) const {
        std::vector<std::string> out;
        bool on = false;
        for (const std::string& line : dump["console"]["lines"].strings()) {
            std::string text;
            for (size_t i = 0; i < line.size(); ++i) {
                if (line.compare(i, 2, "&#") == 0 && i + 3 < line.size()) {
                    i += 3;
                    continue;
                }
                text += line[i];
            }
            on = on || text == ">> " + from;
            if (on) out.push_back(text);
        }
        return out;
    }
};

TEST_F(ExecReplay, RunsTheLinesAsIfTypedAndStopsAtTheFirstFailure) {
    scriptFile("setup",
               "# the level, lighter\r\nplayer.jumpSpeed 7\r\n\r\nspawn cube 2 0 5 0\r\n"
               "player.walkSpeed abc\r\ntimescale 0.5\r\n");
    ASSERT_EQ(replay("at 3 exec setup\nat 4 dump d.json\n", 5), 0) << errors();
    const e2e::Json d = dump("d.json");
    EXPECT_EQ(
        linesFrom(d, "exec setup"),
        (std::vector<std::string>{">> exec setup", ">> player.jumpSpeed 7", "player.jumpSpeed set to 7",
                                  ">> spawn cube 2 0 5 0", "Spawned 2 'cube' at coordinates 0.000000 5.000000 0.000000",
                                  ">> player.walkSpeed abc", "'abc' is not a number: player.walkSpeed stays 2",
                                  "Scripts/setup.cfg stopped at line 5: player.walkSpeed abc"}));
    EXPECT_EQ(d["variables"]["player.jumpSpeed"].num(), 7);
    EXPECT_FALSE(d["variables"]["timescale"].exists());
    EXPECT_EQ(d["objects"].size(), 12u);
}

TEST_F(ExecReplay, RefusesNamesThatAreNoPlainWordAndMissingFiles) {
    scriptFile("loop", "exec loop\n");
    ASSERT_EQ(replay("at 2 key down Oem3\nat 3 key up Oem3\n"
                     "at 5 type \"exec ../config\"\nat 6 key down Enter\nat 7 key up Enter\n"
                     "at 8 type \"exec nothing\"\nat 9 key down Enter\nat 10 key up Enter\n"
                     "at 11 exec loop\nat 12 dump d.json\n",
                     13),
              0)
        << errors();
    const std::vector<std::string> lines = linesFrom(dump("d.json"), "exec ../config");
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "'../config' is not a plain name (letters, digits, '-' and '_' only)");
    EXPECT_EQ(lines[2], ">> exec nothing");
    EXPECT_EQ(lines[3].rfind("Cannot run Scripts/nothing.cfg: ", 0), 0u) << lines[3];
    // A script that runs itself stops at the nesting bound, each level naming its line.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Not running Scripts/loop.cfg: scripts nest deeper than 8"),
              lines.end());
    EXPECT_EQ(lines.back(), "Scripts/loop.cfg stopped at line 1: exec loop");
}

}  // namespace
