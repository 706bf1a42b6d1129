// The timing tools through the replay tool: the trace file (--trace and the console's "trace N")
// read back as JSON, "step N" running frames while the game is paused, and F12's snapshots.
#include "fixture.h"
#include "png_reader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One timed span of the trace, with ts and dur in microseconds as the file gives them. readTrace
// fills it by brace initialisation in member order, so moving a member here means changing that
// line too.
struct Event {
    std::string name, category;
    int track = 0;
    double ts = 0, dur = 0;
    uint64_t frame = 0;
    double end() const { return ts + dur; }
};

// Rounding: times are written in microseconds with three decimals.
constexpr double kSlackUs = 0.01;

// The names a CPU event may carry besides "frame" and "update", which checkFrames handles apart. A
// phase added to the game must be added here, or checkFrames reports it as unknown; the running
// frame in the first test must also show every one of them.
const std::set<std::string> kPhases = {"input and messages",
                                       "platforms",
                                       "player and animation",
                                       "physics step and contacts",
                                       "camera",
                                       "frame start",
                                       "world pass",
                                       "marker and pause passes",
                                       "console",
                                       "physics view",
                                       "overlays",
                                       "text",
                                       "present",
                                       "frame end"};
// The subset of kPhases that the "update" event has to span, from the start of the first one to
// the end of the last.
const std::set<std::string> kUpdatePhases = {"platforms", "player and animation", "physics step and contacts",
                                             "camera"};

// What the tests need from a trace file. The order of events matters: checkFrames takes the phases
// of a frame in this order and does not sort them by time.
struct TraceFile {
    std::map<int, std::string> trackNames;
    std::vector<Event> events;  // complete events, in file order
};

// Parses the trace text and keeps two kinds of entries: "M" entries that name a thread, and "X"
// entries, which carry their start and duration in one record. Other kinds are skipped. A missing
// traceEvents is reported with the parser's error, but does not stop the calling test by itself.
TraceFile readTrace(const std::string& text) {
    TraceFile trace;
    std::string error;
    const e2e::Json json = e2e::parseJson(text, &error);
    EXPECT_TRUE(json["traceEvents"].exists()) << error;
    for (const e2e::Json& e : json["traceEvents"].items) {
        if (e["ph"].str() == "M" && e["name"].str() == "thread_name")
            trace.trackNames[int(e["tid"].num())] = e["args"]["name"].str();
        if (e["ph"].str() != "X") continue;
        EXPECT_EQ(e["pid"].num(), 1);
        trace.events.push_back({e["name"].str(), e["cat"].str(), int(e["tid"].num()), e["ts"].num(), e["dur"].num(),
                                uint64_t(e["args"]["frame"].num())});
    }
    return trace;
}

// Every frame: one frame event, its CPU phases inside it, one after another, adding up to it;
// the update's phases inside the update event; frames one after another. Returns the frames.
std::vector<uint64_t> checkFrames(const TraceFile& trace) {
    // The map's at() throws when a track has no name, which ends the test as a failure; operator[]
    // could not be used on the const trace.
    EXPECT_EQ(trace.trackNames.at(1), "CPU");
    EXPECT_EQ(trace.trackNames.at(2), "GPU");
    // Holds pointers into trace.events, valid because the trace is const here and outlives this
    // call.
    std::map<uint64_t, std::vector<const Event*>> byFrame;
    std::vector<uint64_t> frames;
    for (const Event& e : trace.events) {
        // The returned list comes from the "frame" events alone, in file order, so a caller
        // comparing it with the expected numbers also checks for missing, extra and misplaced
        // frames.
        if (e.name == "frame") frames.push_back(e.frame);
        byFrame[e.frame].push_back(&e);
    }
    const Event* previousFrame = nullptr;
    for (const uint64_t n : frames) {
        const Event* frame = nullptr;
        const Event* update = nullptr;
        std::vector<const Event*> phases, updatePhases;
        for (const Event* e : byFrame[n]) {
            EXPECT_GE(e->dur, 0) << e->name << " in frame " << n;
            // GPU events are checked for their track and a non-negative duration only. They leave
            // the loop here, so they count neither as phases nor towards the sum of the frame.
            if (e->category == "gpu") {
                EXPECT_EQ(e->track, 2) << e->name;
                continue;
            }
            EXPECT_EQ(e->track, 1) << e->name;
            if (e->name == "frame") frame = e;
            else if (e->name == "update") update = e;
            else {
                EXPECT_TRUE(kPhases.count(e->name)) << "unknown phase " << e->name;
                phases.push_back(e);
                if (kUpdatePhases.count(e->name)) updatePhases.push_back(e);
            }
        }
        // The number n came from an event named "frame", so this is reached only if that event had
        // the "gpu" category and was passed over above.
        if (!frame) {
            ADD_FAILURE() << "no frame event for frame " << n;
            continue;
        }
        // The variable at moves along the frame: it starts at the frame's own start and then holds
        // the end of the phase just checked. A gap or an overlap between two phases therefore
        // fails at the later one.
        double sum = 0, at = frame->ts;
        for (const Event* p : phases) {
            EXPECT_NEAR(p->ts, at, kSlackUs) << p->name << " in frame " << n << " does not follow the phase before";
            EXPECT_LE(p->end(), frame->end() + kSlackUs) << p->name << " ends after frame " << n;
            at = p->end();
            sum += p->dur;
        }
        // Rounding errors add up with the number of phases, so the tolerance grows with them: 14
        // phases give 15 * 0.01 = 0.15 microseconds. Together with the chain above, this catches
        // time left over after the last phase.
        EXPECT_NEAR(sum, frame->dur, kSlackUs * double(phases.size() + 1)) << "frame " << n;
        EXPECT_EQ(update != nullptr, !updatePhases.empty()) << "frame " << n;
        if (update) {
            EXPECT_NEAR(update->ts, updatePhases.front()->ts, kSlackUs) << "frame " << n;
            EXPECT_NEAR(update->end(), updatePhases.back()->end(), kSlackUs) << "frame " << n;
            EXPECT_GE(update->ts, frame->ts - kSlackUs);
            EXPECT_LE(update->end(), frame->end() + kSlackUs);
        }
        // Gaps between frames are allowed, overlaps are not. The first frame has nothing to
        // compare with, so a trace may begin at any frame number.
        if (previousFrame) {
            EXPECT_GE(frame->ts, previousFrame->end() - kSlackUs) << "frame " << n << " overlaps";
        }
        previousFrame = frame;
    }
    return frames;
}

// Collects the distinct event names of one category in one frame; repeats collapse, and a frame
// without events gives an empty set.
std::set<std::string> namesInFrame(const TraceFile& trace, uint64_t frame, const std::string& category) {
    std::set<std::string> names;
    for (const Event& e : trace.events)
        if (e.frame == frame && e.category == category) names.insert(e.name);
    return names;
}

struct TimingReplay : e2e::ReplayFixture {
    void SetUp() override { config(e2e::kSmallDeveloperWindow); }
};

TEST_F(TimingReplay, TraceHoldsEveryFrameWithItsPhasesNestedAndAddingUp) {
    // Paused from frame 20: the update is the player and the camera only.
    script("at 20 key down P\nat 21 key up P\n");
    // The pause script was written by script() above; this form of replay takes only the frame
    // count and further options.
    ASSERT_EQ(replay(30, {"--trace", "trace.json"}), 0) << errors();
    const TraceFile trace = readTrace(file("trace.json"));
    const std::vector<uint64_t> frames = checkFrames(trace);
    ASSERT_EQ(frames.size(), 30u);
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], i + 1);
    // A running frame with the statistics page on goes through every phase.
    std::set<std::string> running = namesInFrame(trace, 10, "cpu");
    // The "update" event encloses phases and is not one itself. The "frame" event is not erased,
    // so the comparison also requires that its category is something other than "cpu".
    running.erase("update");
    EXPECT_EQ(running, kPhases);
    // Frame 25 lies well after the key press in frame 20, so the pause is in effect.
    const std::set<std::string> paused = namesInFrame(trace, 25, "cpu");
    EXPECT_TRUE(paused.count("player and animation") && paused.count("camera"));
    EXPECT_FALSE(paused.count("physics step and contacts") || paused.count("platforms"));
    // The statistics page is on, so the passes' GPU times come back for some frames.
    std::set<std::string> gpu;
    for (const Event& e : trace.events)
        if (e.category == "gpu") gpu.insert(e.name);
    EXPECT_TRUE(gpu.count("world pass") && gpu.count("text")) << gpu.size() << " GPU phases";
}

TEST_F(TimingReplay, ConsoleTraceRecordsTheNextFramesBesideTheProgram) {
    copyProgram();
    // Entered in frame 6: frames 7, 8 and 9.
    ASSERT_EQ(replay("at 2 key down Oem3\nat 3 key up Oem3\nat 4 type \"trace 3\"\nat 6 key down Enter\n"
                     "at 7 key up Enter\n",
                     20),
              0)
        << errors();
    std::vector<fs::path> traces;
    // Iterating a folder that does not exist throws, so a trace that was never written fails the
    // test here.
    for (const auto& entry : fs::directory_iterator(folder + "/Traces")) traces.push_back(entry.path());
    ASSERT_EQ(traces.size(), 1u);
    const std::string name = traces[0].filename().string();
    EXPECT_EQ(name.rfind("brimvale-", 0), 0u) << name;
    EXPECT_EQ(traces[0].extension(), ".json");
    EXPECT_NE(log().find("Trace of 3 frames written: "), std::string::npos) << log();
    EXPECT_NE(log().find(name), std::string::npos) << log();
    const TraceFile trace = readTrace(e2e::readFile(traces[0].string()));
    // The command is entered in frame 6 and recording begins with the next frame, so a count of 3
    // covers 6 + 1 to 6 + 3. The run of 20 frames goes on well past the last of them.
    EXPECT_EQ(checkFrames(trace), (std::vector<uint64_t>{7, 8, 9}));
}

TEST_F(TimingReplay, TraceIntoAFolderThatCannotBeWrittenFailsTheRun) {
    script("");
    EXPECT_EQ(replay(3, {"--trace", "no/such/folder/trace.json"}), 3) << "exit code 3: an output is missing";
    EXPECT_NE(errors().find("cannot write the trace"), std::string::npos) << errors();
}

// Frames 1..9 run; the console is open from 12 and "step 3" is entered in frame 15.
const std::string kSpawnThenPause =
    "at 2 key down Oem3\nat 3 key up Oem3\nat 4 type \"spawn cube 1 0 10 0\"\nat 5 key down Enter\n"
    "at 6 key up Enter\nat 7 key down Oem3\nat 8 key up Oem3\n";

// The world's objects but the player, whose own update also runs while paused.
e2e::Json withoutPlayer(e2e::Json objects) {
    // The player is the second object, at index 1, so the list needs at least two entries. The
    // parameter is a copy, and the caller's dump keeps its player.
    objects.items.erase(objects.items.begin() + 1);
    return objects;
}

TEST_F(TimingReplay, StepRunsExactlyTheGivenFramesAndStaysPaused) {
    ASSERT_EQ(replay(kSpawnThenPause + "at 10 key down P\nat 11 key up P\nat 12 key down Oem3\nat 13 key up Oem3\n"
                                       "at 13 type \"step 3\"\nat 14 dump before.json\nat 15 key down Enter\n"
                                       "at 16 key up Enter\nat 19 dump stepped.json\nat 22 dump later.json\n",
                     23),
              0)
        << errors();
    const e2e::Json before = dump("before.json"), stepped = dump("stepped.json"), later = dump("later.json");
    EXPECT_EQ(stepped["gameState"].num(), 21);
    // The platforms turn half of pi a second of frame time.
    const double dt = stepped["timer"]["frameDelta"].num();
    // Checks the number of steps through the clock of the platforms. With a frameDelta of 1/60,
    // for example, three steps add 3 / 60 * 1.5708, about 0.0785; one step more or less would be
    // off by about 0.026, far beyond the tolerance.
    EXPECT_NEAR(stepped["platformTime"].num() - before["platformTime"].num(), 3 * dt * 3.14159265358979 / 2, 1e-9);
    // The two comparisons belong together: equality with the later dump shows that the world
    // stopped again, and the difference from the earlier dump shows that it had moved at all.
    EXPECT_TRUE(stepped["objects"] == later["objects"]) << "moved after the steps";
    EXPECT_FALSE(stepped["objects"] == before["objects"]) << "the steps moved nothing";
    const std::vector<std::string> lines = stepped["console"]["lines"].strings();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Stepping 3 frames"), std::string::npos) << lines.back();

    // The same twelve simulated frames without a pause in between.
    ASSERT_EQ(replay(kSpawnThenPause + "at 13 key down P\nat 14 key up P\nat 19 dump reference.json\n", 20), 0)
        << errors();
    const e2e::Json reference = dump("reference.json");
    // Nine frames before the pause plus three steps make twelve, as do frames 1 to 12 of the
    // second run. The comparison is exact, without a tolerance, so stepping has to repeat the same
    // arithmetic as normal running.
    EXPECT_EQ(reference["platformTime"].num(), stepped["platformTime"].num());
    EXPECT_TRUE(withoutPlayer(reference["objects"]) == withoutPlayer(stepped["objects"]))
        << reference["objects"] << "\n"
        << stepped["objects"];
}

TEST_F(TimingReplay, StepRefusesBadCountsAndARunningGame) {
    // The game is never paused here. A plain "step" is accepted as a command and refused for the
    // running game, while a bad count gets the usage line even so, which means the count is judged
    // first.
    const struct {
        const char* line;
        const char* reply;
    } cases[] = {{"step", "step runs frames while the game is paused"},
                 {"step 0", "Usage: step [N]"},
                 {"step x", "Usage: step [N]"},
                 {"step 100001", "Usage: step [N]"},
                 {"trace", "Usage: trace N"},
                 {"trace -1", "Usage: trace N"}};
    // The console is opened once and stays open for all cases. Each case takes four frames: type,
    // Enter down, Enter up, dump. The dump is named after the first of them, so 4.json is written
    // in frame 7.
    std::string text = "at 2 key down Oem3\nat 3 key up Oem3\n";
    int frame = 4;
    for (const auto& c : cases) {
        text += "at " + std::to_string(frame) + " type \"" + c.line + "\"\n";
        text +=
            "at " + std::to_string(frame + 1) + " key down Enter\nat " + std::to_string(frame + 2) + " key up Enter\n";
        text += "at " + std::to_string(frame + 3) + " dump " + std::to_string(frame) + ".json\n";
        frame += 4;
    }
    // Six cases leave frame at 28, so 29 frames run and the last dump, due in frame 27, is
    // reached.
    ASSERT_EQ(replay(text, frame + 1), 0) << errors();
    frame = 4;
    for (const auto& c : cases) {
        const std::vector<std::string> lines = dump(std::to_string(frame) + ".json")["console"]["lines"].strings();
        ASSERT_FALSE(lines.empty()) << c.line;
        EXPECT_NE(lines.back().find(c.reply), std::string::npos) << c.line << ": " << lines.back();
        frame += 4;
    }
}

TEST_F(TimingReplay, SnapshotKeyWritesTheFrameAsTheCaptureShowsIt) {
    copyProgram();
    // The key press and the capture are set for the same frame, which is what makes the pixel
    // comparison below meaningful.
    ASSERT_EQ(replay("at 10 key down F12\nat 10 capture capture.png\nat 11 key up F12\n", 12), 0) << errors();
    std::vector<fs::path> shots;
    for (const auto& entry : fs::directory_iterator(folder + "/Screenshots")) shots.push_back(entry.path());
    ASSERT_EQ(shots.size(), 1u);
    const std::string name = shots[0].filename().string();
    // regex_match has to match the whole name, so extra characters before or after the pattern
    // fail too.
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(brimvale-\d{8}-\d{6}-\d{3}\.png)"))) << name;
    EXPECT_NE(log().find("Snapshot written: Screenshots/" + name), std::string::npos) << log();
    e2e::Image shot, capture;
    ASSERT_TRUE(e2e::readPng(shots[0].string(), shot));
    ASSERT_TRUE(e2e::readPng(folder + "/out/capture.png", capture));
    EXPECT_EQ(shot.width, capture.width);
    EXPECT_EQ(shot.height, capture.height);
    EXPECT_TRUE(shot.pixels == capture.pixels) << "the snapshot is not the captured frame";
}

TEST_F(TimingReplay, SnapshotIntoAFolderThatCannotBeMadeIsLoggedAndTheGameGoesOn) {
    copyProgram();
    // The temporary stream is closed at the end of this statement, so the file is in place before
    // the game starts and blocks the making of a folder with the same name.
    std::ofstream(folder + "/Screenshots") << "a file where the folder would be";
    ASSERT_EQ(replay("at 5 key down F12\nat 6 key up F12\nat 9 dump after.json\n", 10), 0) << errors();
    EXPECT_NE(log().find("Snapshot not written: Screenshots/brimvale-"), std::string::npos) << log();
    // All ten frames ran, so the failed snapshot in frame 5 did not end the game early.
    EXPECT_EQ(summary()["frames"].num(), 10);
}

}  // namespace
