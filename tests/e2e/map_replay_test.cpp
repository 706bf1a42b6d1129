// Maps through the replay tool: the level map against the built-in level on the soak's input,
// and the test course walked station by station, with its lift carrying a crate.
#include "fixture.h"
#include "random_input.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The soak's configuration (tools/soak/config.ini).
const std::string kSoakConfig = "[display]\nWindowWidth=640\nWindowHeight=360\n[game]\nDebug=1\nMaxObjects=350\n";

struct MapReplay : e2e::ReplayFixture {
    void SetUp() override { config(kSoakConfig); }
};

TEST_F(MapReplay, LevelMapPlaysAsTheBuiltInLevelOnTheSoaksInput) {
    constexpr uint64_t kFrames = 1000;
    replay::Script input = replay::randomInputScript(1, kFrames);
    for (uint64_t frame = 50; frame < kFrames; frame += 50) {
        replay::Event dump;
        dump.frame = frame;
        dump.verb = replay::Verb::Dump;
        dump.file = std::string("d").append(std::to_string(frame)).append(".json");
        input.events.push_back(dump);
    }
    std::stable_sort(input.events.begin(), input.events.end(),
                     [](const replay::Event& a, const replay::Event& b) { return a.frame < b.frame; });
    std::string text;
    for (const replay::Event& e : input.events) text += replay::formatEvent(e) + "\n";
    script(text);
    ASSERT_EQ(replay(int(kFrames), {"--out", "builtin"}), 0) << errors();
    config(kSoakConfig + "Map=level\n");
    ASSERT_EQ(replay(int(kFrames), {"--out", "map"}), 0) << errors();
    EXPECT_EQ(log().find("built-in level starts instead"), std::string::npos);

    auto near = [](const e2e::Json& a, const e2e::Json& b) {
        const std::vector<double> x = a.numbers(), y = b.numbers();
        if (x.size() != y.size() || x.empty()) return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (!(std::fabs(x[i] - y[i]) <= 1e-5)) return false;
        return true;
    };
    size_t compared = 0;
    for (uint64_t frame = 50; frame < kFrames; frame += 50) {
        const std::string name = std::string("d").append(std::to_string(frame)).append(".json");
        const e2e::Json a = dump(name, "builtin"), b = dump(name, "map");
        const e2e::Json objectsA = a["objects"], objectsB = b["objects"];
        ASSERT_EQ(objectsA.size(), objectsB.size()) << name;
        for (size_t i = 0; i < objectsA.size(); ++i) {
            for (const char* field : {"position", "rotation", "linearVelocity", "dimensions"})
                EXPECT_TRUE(near(objectsA[i][field], objectsB[i][field])) << name << " object " << i << " " << field;
            EXPECT_EQ(objectsA[i]["kind"].num(), objectsB[i]["kind"].num()) << name << " object " << i;
            EXPECT_EQ(objectsA[i]["activation"].num(), objectsB[i]["activation"].num()) << name << " object " << i;
        }
        EXPECT_TRUE(near(a["player"]["position"], b["player"]["position"])) << name;
        EXPECT_EQ(a["player"]["moveState"].num(), b["player"]["moveState"].num()) << name;
        EXPECT_TRUE(near(a["camera"]["eye"], b["camera"]["eye"])) << name;
        EXPECT_EQ(a["platformTime"].num(), b["platformTime"].num()) << name;
        ++compared;
    }
    EXPECT_EQ(compared, 19u);
}

// The console opens, "loadmap course" is entered at frame 6, the console closes at frame 10.
const std::string kLoadCourse =
    "at 2 key down Oem3\nat 3 key up Oem3\nat 4 type \"loadmap course\"\n"
    "at 6 key down Enter\nat 7 key up Enter\nat 9 key down Oem3\nat 10 key up Oem3\n";

TEST_F(MapReplay, CourseWalkReachesEveryStationOnTheGround) {
    // Each station starts beside the walkway along +x, at its sign post.
    const struct {
        const char* station;
        double x;
    } stations[] = {{"stairs 5 cm", 2},
                    {"stairs 40 cm", 8},
                    {"ramp 10 degrees", 11},
                    {"ramp 60 degrees", 18.5},
                    {"ledges", 21.5},
                    {"tunnel", 25},
                    {"gaps", 29},
                    {"lift", 33},
                    {"turning", 37},
                    {"sliding", 41},
                    {"conveyor", 45},
                    {"seesaw", 49},
                    {"crates", 53}};
    // Walking from x = 0 along the camera's heading (the map's: +x) from frame 20, a dump every
    // tenth of a metre or so.
    std::string text = kLoadCourse + "at 8 dump loaded.json\nat 20 key down W\n";
    constexpr int kLast = 1800, kEvery = 3;
    for (int frame = 20; frame <= kLast; frame += kEvery) {
        const std::string n = std::to_string(frame);  // GCC 12 warns on "at " + n
        text.append("at ").append(n).append(" dump at").append(n).append(".json\n");
    }
    ASSERT_EQ(replay(text, kLast + 1), 0) << errors();
    const e2e::Json loaded = dump("loaded.json");
    const std::vector<std::string> lines = loaded["console"]["lines"].strings();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Loaded map 'course'"), std::string::npos) << lines.back();
    EXPECT_NEAR(loaded["camera"]["heading"].num(), 0.0, 1e-3);
    size_t next = 0;
    for (int frame = 20; frame <= kLast && next < std::size(stations); frame += kEvery) {
        const e2e::Json player = dump(std::string("at").append(std::to_string(frame)).append(".json"))["player"];
        const std::vector<double> p = player["position"].numbers();
        ASSERT_EQ(p.size(), 3u) << frame;
        if (p[0] < stations[next].x) continue;
        // The first dump past the station's start: there, on the walkway, on the ground.
        const char* station = stations[next++].station;
        EXPECT_NEAR(p[2], 0.0, 0.2) << station;
        EXPECT_NEAR(p[1], 0.3, 0.02) << station;
        EXPECT_EQ(player["moveState"].num(), 0) << station;
    }
    EXPECT_EQ(next, std::size(stations)) << "the walk ended before " << stations[next].station;
}

TEST_F(MapReplay, CourseLiftCarriesItsCrateUpAndBack) {
    // The lift waits 2 s at the bottom, rises 3 m in 4 s, waits 2 s at the top, comes back.
    ASSERT_EQ(replay(kLoadCourse + "at 100 dump bottom.json\nat 430 dump top.json\nat 760 dump back.json\n", 761), 0)
        << errors();
    auto crate = [&](const std::string& name) {
        const e2e::Json objects = dump(name)["objects"];
        return objects[objects.size() - 1]["position"].numbers();  // the course's last object
    };
    const std::vector<double> bottom = crate("bottom.json"), top = crate("top.json"), back = crate("back.json");
    ASSERT_EQ(bottom.size(), 3u);
    ASSERT_EQ(top.size(), 3u);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_NEAR(bottom[1], 0.4, 0.02);
    // On the lift's top (3.2 m) with its 0.2 m half height, still over the lift.
    EXPECT_NEAR(top[1], 3.4, 0.03);
    EXPECT_NEAR(top[0], 33.2, 0.3);
    EXPECT_NEAR(top[2], 3.2, 0.3);
    EXPECT_NEAR(back[1], 0.4, 0.03);
}

}  // namespace
