// The frame's console commands: "trace N" records the next N frames' phases, "step [N]" runs N
// frames of the simulation while the game is paused.
#include "console/console.h"
#include "core/console_output.h"
#include "core/game_state.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/profile.h"
#include "frame/frame.h"

#include <cwchar>

namespace frame {

// Parses the two console commands' optional frame count and hands it on: trace passes it to
// core::startTrace, while step leaves it in stepFramesLeft, which updateSimulation counts down by
// one per paused frame. Neither command runs frames itself, and registerFrameCommands must run
// before the console can find them.
uint32_t stepFramesLeft = 0;

namespace {

constexpr uint32_t kMostFrames = 100'000;

// A whole number 1..kMostFrames in the whole word; the word's absence gives the default.
bool readFrameCount(const console::CommandWords& words, uint32_t defaultCount, uint32_t& out) {
    if (words.size() < 2) {
        out = defaultCount;
        // A default of 0 makes the count mandatory, since the missing word then fails.
        return defaultCount != 0;
    }
    const std::wstring& word = words[1];
    // Six digits reach at most 999999, so n cannot overflow before the range check; leading zeros
    // count too, so "0000001" is refused.
    if (word.empty() || word.size() > 6) return false;
    uint32_t n = 0;
    for (wchar_t c : word) {
        if (c < L'0' || c > L'9') return false;
        n = n * 10 + static_cast<uint32_t>(c - L'0');
    }
    if (n == 0 || n > kMostFrames) return false;
    out = n;
    return true;
}

void reply(uint8_t colour, const std::wstring& text) { core::consolePrint(colour, text + L"\n"); }

bool traceCommand(const console::CommandWords& words) {
    uint32_t frames = 0;
    if (!readFrameCount(words, 0, frames)) {
        reply(core::LogWarning, L"Usage: trace N (the next N frames, 1 to 100000)");
        return false;
    }
    const std::wstring name = L"Traces/brimvale-" + platform::fromUtf8(core::fileTimeStamp()) + L".json";
    core::startTrace(frames, platform::toUtf8(core::makeBasePath(name)));
    reply(core::LogPlain, L"Tracing " + std::to_wstring(frames) + L" frames into " + name);
    return false;
}

bool stepCommand(const console::CommandWords& words) {
    uint32_t frames = 0;
    if (!readFrameCount(words, 1, frames)) {
        reply(core::LogWarning, L"Usage: step [N] (N frames, 1 to 100000; default 1)");
        return false;
    }
    // updateSimulation zeroes the count in any state but Paused, so one set while running would be
    // lost without a step.
    if (core::gameState != core::Paused) {
        reply(core::LogWarning, L"step runs frames while the game is paused: pause it first");
        return false;
    }
    // Replaces what is left of an earlier step: "step 5" with 3 still to run leaves 5, not 8.
    stepFramesLeft = frames;
    reply(core::LogPlain, L"Stepping " + std::to_wstring(frames) + (frames == 1 ? L" frame" : L" frames"));
    return false;
}

}  // namespace

void registerFrameCommands() {
    console::registerConsoleCommand(L"trace", traceCommand, L"trace N",
                                    L"writes the next N frames' phases as a Chrome trace into Traces/");
    console::registerConsoleCommand(L"step", stepCommand, L"step [N]",
                                    L"while paused, runs N frames (1 unless told) of simulation and animation");
}

}  // namespace frame
