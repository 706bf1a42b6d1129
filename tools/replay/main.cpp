// brimvale-replay: the game driven by a script on a virtual clock, without a display.
//   brimvale-replay [--script FILE] [--frames N] [--dt SECONDS] [--out DIR]
#include "replay.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv) {
    replay::Options options;
    std::string error;
    if (!replay::parseOptions(argc, argv, options, error)) {
        if (!error.empty()) std::cerr << "brimvale-replay: " << error << '\n';
        std::cerr << "usage: brimvale-replay [--script FILE] [--frames N] [--dt SECONDS] [--out DIR]\n";
        return 2;
    }
    replay::Script script;
    if (!options.scriptPath.empty()) {
        std::ifstream in(options.scriptPath, std::ios::binary);
        if (!in) {
            std::cerr << "brimvale-replay: cannot read " << options.scriptPath << '\n';
            return 2;
        }
        std::stringstream text;
        text << in.rdbuf();
        if (!replay::parseScript(text.str(), script, error)) {
            std::cerr << "brimvale-replay: " << options.scriptPath << ": " << error << '\n';
            return 2;
        }
    }
    // Offscreen unless the caller asked for a real video driver to watch the run.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    return replay::run(options, script);
}
