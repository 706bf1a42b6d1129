// Ground handling (GroundHandling=1) on the test course: stair flights up and down, ramps, the
// ledges with coyote time and the jump buffer, a wall, the lift and the turning and sliding
// platforms. Each run starts the course with the player put at a station.
#include "fixture.h"

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

struct Sample {
    std::string ground;  // groundState
    double x = 0, y = 0, z = 0, vy = 0, vz = 0, groundVz = 0;
};

// "at FRAME WHAT" and a line end (appended: GCC 12 warns on "at " + n).
std::string at(int frame, const std::string& what) {
    return std::string("at ").append(std::to_string(frame)).append(" ").append(what).append("\n");
}
std::string dumpName(int frame) { return std::string("f").append(std::to_string(frame)).append(".json"); }

struct GroundReplay : e2e::ReplayFixture {
    std::string course;

    void SetUp() override {
        copyProgram();
        std::filesystem::copy(e2e::buildPath("Maps"), folder + "/Maps", std::filesystem::copy_options::recursive);
        course = e2e::readFile(e2e::buildPath("Maps/course.json"));
        ASSERT_FALSE(course.empty());
    }

    // The course (changed by edit) with the player starting at x, y, z, the script's events, and
    // the player of every frame in [from, to] (each `every` frames); frame f is samples[f - from].
    std::vector<Sample> play(bool groundHandling, double x, double y, double z, const std::string& events, int from,
                             int to, int every = 1, const std::string& lines = {}, double dt = 0) {
        const std::string start = std::string("\"player\": {\"position\": [")
                                      .append(std::to_string(x))
                                      .append(", ")
                                      .append(std::to_string(y))
                                      .append(", ")
                                      .append(std::to_string(z))
                                      .append("], \"heading\": 0}");
        const std::string map = std::regex_replace(course, std::regex("\"player\": \\{[^}]*\\}"), start);
        std::ofstream(folder + "/Maps/course.json", std::ios::trunc) << map;
        config(e2e::kSmallDeveloperWindow + "Map=course\nGroundHandling=" + (groundHandling ? "1" : "0") + "\n" +
               lines);
        std::string text = events;
        for (int f = from; f <= to; f += every) text += at(f, "dump " + dumpName(f));
        script(text);
        std::vector<std::string> args = {"--script", "s.txt", "--frames", std::to_string(to + 1)};
        if (dt > 0) args.insert(args.end(), {"--dt", std::to_string(dt)});
        std::vector<Sample> out;
        EXPECT_EQ(run(args), 0) << errors();
        for (int f = from; f <= to; f += every) {
            const e2e::Json p = dump(dumpName(f))["player"];
            const std::vector<double> at = p["position"].numbers(), v = p["velocity"].numbers(),
                                      g = p["groundVelocity"].numbers();
            if (at.size() != 3 || v.size() != 3 || g.size() != 3) {
                ADD_FAILURE() << "frame " << f << ": no player";
                return out;
            }
            out.push_back({p["groundState"].str(), at[0], at[1], at[2], v[1], v[2], g[2]});
        }
        return out;
    }
};

// Typed into the console from frame `from` (2); closed again 8 frames later.
std::string console(const std::string& line, int from = 2) {
    const auto key = [&](int frame, const char* what) { return at(from + frame, what); };
    return key(0, "key down Oem3") + key(1, "key up Oem3") + key(2, ("type \"" + line + "\"").c_str()) +
           key(4, "key down Enter") + key(5, "key up Enter") + key(7, "key down Oem3") + key(8, "key up Oem3");
}
std::string tap(const std::string& key, int frame) {
    return at(frame, "key down " + key) + at(frame + 2, "key up " + key);
}

// The course's stair flights: six steps of `rise` and 0.3 m runs from z = 2 along +z, to the left
// (A) of the walkway; the player starts 0.3 m past the sign post.
struct Flight {
    double x, rise;
};
const Flight kFlights[] = {{2, 0.05}, {3.5, 0.1}, {5, 0.2}, {6.5, 0.3}};
constexpr double kFirstRiser = 2, kLastTread = 2 + 5 * 0.3;

TEST_F(GroundReplay, StairsUpToTheStepHeightAreClimbedWalkingAndRunning) {
    for (const bool running : {false, true}) {
        const double speed = running ? 4 : 2;
        const std::string keys = std::string("at 20 key down A\n") + (running ? "at 20 key down LeftShift\n" : "");
        for (const Flight& f : kFlights) {
            SCOPED_TRACE(std::to_string(f.rise) + (running ? " m, running" : " m, walking"));
            const std::vector<Sample> s = play(true, f.x + 0.3, 0.3, 0, keys, 20, running ? 110 : 160);
            // On the flight: from the first riser to the top tread, grounded, at the walking speed.
            int first = -1, last = -1, airborne = 0;
            double top = 0;
            for (size_t i = 0; i < s.size(); ++i) {
                top = std::max(top, s[i].y - 0.3);
                if (s[i].z < kFirstRiser - 0.05 || s[i].z > kLastTread + 0.05) continue;
                if (first < 0) first = int(i);
                last = int(i);
                airborne += s[i].ground != "grounded";
            }
            ASSERT_GT(last, first);
            EXPECT_NEAR(top, 6 * f.rise, 0.02);
            EXPECT_EQ(airborne, 0);
            const double kept = (s[size_t(last)].z - s[size_t(first)].z) / ((last - first) / 60.0);
            EXPECT_GE(kept, 0.9 * speed);
        }
        SCOPED_TRACE(running ? "0.4 m, running" : "0.4 m, walking");
        // Higher than the step height: a wall.
        const std::vector<Sample> s = play(true, 8.3, 0.3, 0, keys, 20, 120, 10);
        for (const Sample& x : s) EXPECT_LT(x.y, 0.31);
        EXPECT_LT(s.back().z, kFirstRiser);
        EXPECT_EQ(s.back().ground, "grounded");
    }
}

TEST_F(GroundReplay, StairsAreWalkedDownOnTheGround) {
    for (const bool running : {false, true}) {
        const std::string keys = std::string("at 20 key down D\n") + (running ? "at 20 key down LeftShift\n" : "");
        for (const Flight& f : kFlights) {
            SCOPED_TRACE(std::to_string(f.rise) + (running ? " m, running" : " m, walking"));
            const std::vector<Sample> s = play(true, f.x + 0.3, 6 * f.rise + 0.31, kLastTread + 0.25, keys, 20, 120);
            int airborne = 0;
            for (const Sample& x : s) airborne += x.ground != "grounded";
            EXPECT_EQ(airborne, 0);
            EXPECT_NEAR(s.back().y, 0.3, 0.01);
            EXPECT_LT(s.back().z, kFirstRiser - 0.5);
        }
    }
}

TEST_F(GroundReplay, RampsUpToTheSlopeLimitAreWalkedUpSteeperOnesSlidDown) {
    const struct { double x, degrees; } ramps[] = {{11, 10}, {12.5, 20}, {14, 30}, {15.5, 40}, {17, 50}, {18.5, 60}};
    for (const auto& r : ramps) {
        SCOPED_TRACE(r.degrees);
        const std::vector<Sample> s = play(true, r.x + 0.3, 0.3, 0, "at 20 key down A\n", 20, 200);
        const double slope = r.degrees * 3.14159265358979 / 180, length = 3;
        double top = 0;
        int steep = 0;
        for (const Sample& x : s) top = std::max(top, x.y - 0.3), steep += x.ground == "steep";
        if (r.degrees < 45) {
            EXPECT_GE(top, length * std::sin(slope) - 0.05);
            EXPECT_EQ(steep, 0);
            // Along the ramp's middle at the walking speed, not slowed by the slope.
            int a = -1, b = -1;
            for (size_t i = 0; i < s.size(); ++i)
                if (s[i].z > 2.5 && s[i].z < 2 + length * std::cos(slope) - 0.3) (a < 0 ? a : b) = int(i);
            ASSERT_GT(b, a);
            EXPECT_GE((s[size_t(b)].z - s[size_t(a)].z) / ((b - a) / 60.0), 1.8);
        } else {
            // Pushing into it the whole time, the player gets no higher than its foot.
            EXPECT_LT(top, 0.15);
            EXPECT_GT(steep, 0);
            EXPECT_LT(s.back().y, 0.36);
        }
    }
}

// The ledges: a 15 degree ramp up to 0.85 m, ledges of 0.75 m and 0.5 m, then the floor. Here at
// 100 frames per second with a physics step to match, so that 0.09 s is a whole number of frames.
constexpr double kLedgesX = 21.8;
const std::string kHundredHertz = console("physics.fixedStep 0.01");

TEST_F(GroundReplay, LedgesCrestAndStepDownOnTheGroundCoyoteTimeAndJumpBuffer) {
    const std::string walk = kHundredHertz + "at 30 key down A\n";
    const std::vector<Sample> s = play(true, kLedgesX, 0.3, 0, walk, 1, 650, 1, {}, 0.01);
    ASSERT_EQ(s.size(), 650u);
    // Over the crest and down both ledges without leaving the ground; only the 0.5 m drop off the
    // last one is deeper than the snap distance.
    int left = -1, landed = -1;
    for (int f = 40; f <= 650; ++f) {
        const Sample& x = s[size_t(f - 1)];
        if (x.ground == "grounded" && x.z > 7 && std::fabs(x.y - 0.8) < 0.02) left = f;
    }
    for (int f = 40; f <= 650; ++f) {
        const Sample& x = s[size_t(f - 1)];
        if (f <= left) EXPECT_EQ(x.ground, "grounded") << "frame " << f << " z " << x.z;
        else if (x.ground == "grounded" && landed < 0) landed = f;
    }
    ASSERT_GT(left, 0);
    ASSERT_GT(landed, left + 20);

    auto jumpsAt = [&](int press) {
        const std::vector<Sample> j =
            play(true, kLedgesX, 0.3, 0, walk + tap("Space", press), press, press + 3, 1, {}, 0.01);
        double climb = -1e9;
        for (const Sample& x : j) climb = std::max(climb, x.vy);
        return climb > 3;
    };
    EXPECT_TRUE(jumpsAt(left + 9)) << "0.09 s after the last grounded frame";
    EXPECT_FALSE(jumpsAt(left + 15)) << "0.15 s after";
    // Pressed 0.09 s before landing: the jump starts at landing.
    const std::vector<Sample> j =
        play(true, kLedgesX, 0.3, 0, walk + tap("Space", landed - 9), landed - 9, landed + 2, 1, {}, 0.01);
    EXPECT_LT(j[8].vy, 0) << "still falling";
    EXPECT_GT(j[9].vy, 3) << "jumped on landing";
}

TEST_F(GroundReplay, AJumpWorksStandingAgainstTheLevelsWall) {
    // The built-in level: pushed to the left (A) into its wall (face at x = -2.7), on the floor.
    std::string text = "at 20 key down A\n";
    for (int k = 0; k < 5; ++k) text += tap("Space", 200 + 100 * k);
    for (int f = 195; f < 700; ++f) text += at(f, "dump " + dumpName(f));
    config(e2e::kSmallDeveloperWindow + "GroundHandling=1\n");
    ASSERT_EQ(replay(text, 700), 0) << errors();
    const e2e::Json before = dump("f195.json")["player"];
    EXPECT_NEAR(before["position"][0].num(), -2.6, 0.02);
    EXPECT_EQ(before["groundState"].str(), "grounded");
    for (int k = 0; k < 5; ++k) {
        double climb = -1e9;
        for (int f = 200 + 100 * k; f < 204 + 100 * k; ++f)
            climb = std::max(climb, dump(dumpName(f))["player"]["velocity"][1].num());
        EXPECT_GT(climb, 3) << "jump " << k;
    }
}

TEST_F(GroundReplay, TheLiftGoingDownAtTwoMetresASecondKeepsThePlayerGrounded) {
    // The lift (x = 33) at 2 m/s: at the top from 1.5 s after it starts, back down after 2 s more.
    course = std::regex_replace(course, std::regex("\"speed\": 0.75"), "\"speed\": 2");
    const std::vector<Sample> s = play(true, 32.7, 0.51, 2.7, {}, 250, 460);
    for (const Sample& x : s) EXPECT_EQ(x.ground, "grounded") << "at " << x.y;
    EXPECT_NEAR(s.front().y, 3.5, 0.02);
    EXPECT_NEAR(s.back().y, 0.5, 0.02);
}

TEST_F(GroundReplay, TheLiftGoingUpCarriesThePlayerGrounded) {
    // Waiting 2 s at the bottom, then up its 3 m: every frame from just before it starts to the
    // top on the ground, the first frames of the ride included.
    const std::string original = course;
    for (const double speed : {0.75, 2.0}) {
        SCOPED_TRACE(speed);
        course = std::regex_replace(original, std::regex("\"speed\": 0.75"), "\"speed\": " + std::to_string(speed));
        const int top = 125 + int(std::ceil(3 / speed * 60)) + 10;
        const std::vector<Sample> s = play(true, 32.7, 0.51, 2.7, {}, 110, top);
        for (const Sample& x : s) EXPECT_EQ(x.ground, "grounded") << "at " << x.y;
        EXPECT_NEAR(s.front().y, 0.5, 0.02);
        EXPECT_NEAR(s.back().y, 3.5, 0.02);
    }
}

TEST_F(GroundReplay, RidingTheTurningPlatformKeepsItsCircle) {
    // Half a metre from the axis of the platform at (37, 3.2), for 30 s.
    const std::vector<Sample> s = play(true, 37.5, 0.61, 3.2, {}, 30, 1830, 30);
    ASSERT_EQ(s.size(), 61u);
    const double r0 = std::hypot(s[0].x - 37, s[0].z - 3.2);
    for (const Sample& x : s) {
        EXPECT_NEAR(std::hypot(x.x - 37, x.z - 3.2), r0, 0.05);
        EXPECT_EQ(x.ground, "grounded");
    }
}

TEST_F(GroundReplay, AJumpOffTheSlidingPlatformKeepsItsVelocity) {
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        const std::string off = keep ? "" : console("player.keepPlatformVelocity 0");
        const std::vector<Sample> s = play(true, 41.3, 0.61, 3, off + tap("Space", 80), 78, 86);
        const double platform = s[0].groundVz;
        ASSERT_GT(platform, 1);
        EXPECT_NE(s.back().ground, "grounded");
        EXPECT_NEAR(s.back().vz, keep ? platform : 0.3 * platform, 0.1);
    }
}

TEST_F(GroundReplay, WalkingOffTheSlidingPlatformKeepsItsVelocityUnlessTurnedOff) {
    // Walking across the platform's slide (+x) while it moves along +z; with a short snap
    // distance its 0.3 m edge is a drop, not a step down.
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        std::string events = console("player.snapDistance 0.1") + "at 70 key down W\n";
        if (!keep) events += console("player.keepPlatformVelocity 0", 20);
        const std::vector<Sample> s = play(true, 41.3, 0.61, 3, events, 70, 110);
        size_t left = 0;
        while (left < s.size() && s[left].ground == "grounded") ++left;
        ASSERT_GT(left, 0u);
        ASSERT_LT(left + 3, s.size()) << "never left the platform";
        const double platform = s[left - 1].groundVz;
        ASSERT_GT(platform, 1);
        int airborne = 0;
        for (size_t i = left; i < s.size() && s[i].ground == "airborne"; ++i, ++airborne)
            EXPECT_NEAR(s[i].vz, keep ? platform : 0, 0.1) << "frame " << 70 + i;
        EXPECT_GE(airborne, 3);
    }
}

TEST_F(GroundReplay, ASaveCarriesCoyoteTimeAndALoadBringsItBack) {
    std::filesystem::create_directory(folder + "/Scripts");
    std::ofstream(folder + "/Scripts/save.cfg") << "save ledge\n";
    std::ofstream(folder + "/Scripts/load.cfg") << "load ledge\n";
    const std::string walk = kHundredHertz + "at 30 key down A\n";
    // Where the walk leaves the last ledge and lands below it.
    const std::vector<Sample> s = play(true, kLedgesX, 0.3, 0, walk, 1, 650, 1, {}, 0.01);
    ASSERT_EQ(s.size(), 650u);
    int left = -1, landed = -1;
    for (int f = 40; f <= 650; ++f) {
        const Sample& x = s[size_t(f - 1)];
        if (x.ground == "grounded" && x.z > 7 && std::fabs(x.y - 0.8) < 0.02) left = f;
        else if (left > 0 && x.ground == "grounded" && landed < 0) landed = f;
    }
    ASSERT_GT(left, 0);
    ASSERT_GT(landed, left + 20);
    // Saved 0.03 s after leaving the ledge; loaded in the air of a jump from the floor, which
    // has no coyote time; a jump pressed just after the load still starts.
    const std::string events = walk + at(left + 3, "exec save") + tap("Space", landed + 30) +
                               at(landed + 35, "exec load") + tap("Space", landed + 37);
    const std::vector<Sample> j = play(true, kLedgesX, 0.3, 0, events, landed + 33, landed + 42, 1, {}, 0.01);
    ASSERT_EQ(j.size(), 10u);
    EXPECT_GT(j[0].vy, 3) << "the jump from the floor";
    EXPECT_NEAR(j[4].y, s[size_t(left + 3 - 1)].y, 0.05) << "back at the ledge";
    double climb = -1e9;
    for (size_t i = 5; i < j.size(); ++i) climb = std::max(climb, j[i].vy);
    EXPECT_GT(climb, 3) << "the coyote jump after the load";

    // Ground handling off: a save has nothing of it.
    play(false, kLedgesX, 0.3, 0, at(20, "exec save"), 21, 21);
    const std::string saved = e2e::readFile(folder + "/Saves/ledge.json");
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved.find("ground\""), std::string::npos);
}

}  // namespace
