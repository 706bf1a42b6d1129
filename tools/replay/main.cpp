// brimvale-replay: the game driven by a script on a virtual clock, without a display.
//   brimvale-replay [--script FILE | --random SEED | --record FILE [--dump-every N]] [--frames N]
//                   [--dt SECONDS] [--out DIR] [--trace FILE] [--finish-frames] [--measure-from N]
// Exit code: the game's own; 2 for a bad command line or script; 3 when a capture or dump is
// missing although the game ended with 0.
#include "random_input.h"
#include "replay.h"

#include "platform/platform.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

constexpr const char* kUsage =
    "usage: brimvale-replay [--script FILE | --random SEED | --record FILE [--dump-every N]] [--frames N]\n"
    "                       [--dt SECONDS] [--out DIR] [--trace FILE] [--finish-frames] [--measure-from N]\n"
    "  --script FILE   play a replay script headless\n"
    "  --random SEED   play random input for --frames N frames; writes the script it played as\n"
    "                  DIR/random-SEED.txt and the last state as DIR/final.json\n"
    "  --record FILE   play in a window; what you do goes to FILE as a replay script, with a state\n"
    "                  dump every N frames (default 300) into DIR and in the script\n"
    "  --trace FILE    write every frame's phases (CPU and GPU) to FILE as a Chrome trace,\n"
    "                  for Perfetto (ui.perfetto.dev) or chrome://tracing\n"
    "  --finish-frames each present waits for the GPU, so the frame times count finished frames\n"
    "  --measure-from N  the frame times count frame N and the frames after it, so that a world can\n"
    "                  settle first\n"
    "exit code: the game's own; 2: bad command line or script; 3: a capture or dump is missing\n";

// The random player's script goes next to its outputs, so that a failing soak can be replayed.
bool writeScript(const replay::Script& script, const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const replay::Event& e : script.events) out << replay::formatEvent(e) << '\n';
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    replay::Options options;
    std::string error;
    if (!replay::parseOptions(argc, argv, options, error)) {
        if (!error.empty()) std::cerr << "brimvale-replay: " << error << '\n';
        std::cerr << kUsage;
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
    if (options.randomInput) {
        script = replay::randomInputScript(options.seed, options.frames);
        std::error_code ignored;
        std::filesystem::create_directories(options.outDir, ignored);
        const std::string path = options.outDir + "/random-" + std::to_string(options.seed) + ".txt";
        if (!writeScript(script, path)) {
            std::cerr << "brimvale-replay: cannot write " << path << '\n';
            return replay::kExitUsage;
        }
    }
    // Offscreen unless the caller asked for a real video driver to watch the run; a recording
    // needs the player's window.
    if (options.recordPath.empty()) platform::preferHeadlessVideo();
    return replay::run(options, script);
}
