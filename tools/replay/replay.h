// Runs the game on a virtual clock, driven by a script, without a display.
#pragma once

#include "script.h"

#include <string>

namespace replay {

struct Options {
    std::string scriptPath;
    uint64_t frames = 0;  // 0: one frame past the script's last event
    double dt = 1.0 / 60.0;
    std::string outDir = "out";
    bool randomInput = false;  // play randomInputScript(seed, frames) instead of a script
    uint64_t seed = 0;
    std::string recordPath;     // record what the player does in a real window into this script
    uint64_t dumpEvery = 300;   // while recording: a state dump every this many frames
    std::string tracePath;      // every frame's phases as a Chrome trace into this file
    bool finishFrames = false;  // each present waits for the GPU, so frame times count the rasterising
    uint64_t measureFrom = 1;   // frames count from 1; the frame times leave out those before this one
    // Called at the start of each frame, before the recorder looks at the pads and before the
    // pump: a test plays a device attached in code from here. May be null.
    void (*frameStarted)(uint64_t frame) = nullptr;
};

// Resident memory is first read at this frame, or halfway through shorter runs.
constexpr uint64_t kWarmUpFrames = 5000;

// Exit codes besides the game's own.
constexpr int kExitUsage = 2;         // a bad command line, or a script that cannot be read or parsed
constexpr int kExitOutputFailed = 3;  // the game ended well, but a capture or dump is missing

// Parses the command line; false with a message in error.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);
// Runs the game (start-up, loop, shutdown) and prints the JSON summary line. While recording,
// the game runs on the real clock and the player's keyboard, mouse, pads and window close go to
// the script file with each frame's duration; replaying that file gives the same state dumps. Returns the game's
// exit code, or kExitOutputFailed when that is 0 but a capture or dump could not be written or
// was scheduled after the run ended (the reasons go to standard error).
int run(const Options& options, const Script& script);

}  // namespace replay
