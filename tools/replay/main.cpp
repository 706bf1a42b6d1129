// brimvale-replay: the game driven by a script on a virtual clock, without a display.
//   brimvale-replay [--script FILE] [--frames N] [--dt SECONDS] [--out DIR]
// Exit code: the game's own; 2 for a bad command line or script; 3 when a capture or dump is
// missing although the game ended with 0.
#include "replay.h"

#include "platform/platform.h"

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    replay::Options options;
    std::string error;
    if (!replay::parseOptions(argc, argv, options, error)) {
        if (!error.empty()) std::cerr << "brimvale-replay: " << error << '\n';
        std::cerr << "usage: brimvale-replay [--script FILE] [--frames N] [--dt SECONDS] [--out DIR]\n"
                     "exit code: the game's own; 2: bad command line or script; 3: a capture or dump is missing\n";
        return replay::kExitUsage;
    }
    replay::Script script;
    if (!options.scriptPath.empty()) {
        std::string text, reason;
        if (failed(platform::readWholeFile(options.scriptPath, text, reason))) {
            std::cerr << "brimvale-replay: cannot read " << options.scriptPath << ": " << reason << '\n';
            return replay::kExitUsage;
        }
        if (!replay::parseScript(text, script, error)) {
            std::cerr << "brimvale-replay: " << options.scriptPath << ": " << error << '\n';
            return replay::kExitUsage;
        }
    }
    // Offscreen unless the caller asked for a real video driver to watch the run.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    return replay::run(options, script);
}
