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
};

// Parses the command line; false with a message in error.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);
// Runs the game (start-up, loop, shutdown) and returns its exit code. Prints the JSON summary line.
int run(const Options& options, const Script& script);

}  // namespace replay
