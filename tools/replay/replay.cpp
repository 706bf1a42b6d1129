// The replay driver: script events enter through the platform layer before each frame's pump;
// captures and dumps record each frame as presented.
#include "replay.h"

#include "app/app.h"
#include "core/game_state.h"
#include "core/json_writer.h"
#include "graphics/graphics.h"
#include "png_writer.h"
#include "state_dump.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>

namespace replay {
namespace {

using Clock = std::chrono::steady_clock;

struct ReplayState {
    const Options* options = nullptr;
    const Script* script = nullptr;
    size_t nextEvent = 0;     // first event not yet sent
    size_t nextOutput = 0;    // first capture/dump not yet written
    uint64_t closeFrame = 0;  // the frame whose pump closes the window
    uint64_t framesRun = 0;
    Clock::time_point frameStart;
    std::vector<double> frameMs;
    uint64_t drawCalls = 0;
    std::vector<std::string> failures;
    double startupMs = 0;  // from programStart to the first presented frame
};
ReplayState state;
// Set before main runs: start-up is measured from here to the first presented frame.
const Clock::time_point programStart = Clock::now();

constexpr uint64_t kFramesAfterCloseBeforeQuit = 10;

// The key of a US keyboard that types the character (Shift is not pressed); 0 for characters
// that come without a key-down, as composed ones do.
uint16_t keyOfCharacter(wchar_t c) {
    if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L' ')
        return static_cast<uint16_t>(std::towupper(static_cast<wint_t>(c)));
    constexpr std::wstring_view shiftedDigits = L")!@#$%^&*(";
    if (const size_t digit = shiftedDigits.find(c); digit != std::wstring_view::npos)
        return static_cast<uint16_t>(L'0' + digit);
    struct Oem {
        wchar_t plain, shifted;
        uint16_t vk;
    };
    constexpr Oem kOemKeys[] = {{L';', L':', 0xBA}, {L'=', L'+', 0xBB}, {L',', L'<', 0xBC}, {L'-', L'_', 0xBD},
                                {L'.', L'>', 0xBE}, {L'/', L'?', 0xBF}, {L'`', L'~', 0xC0}, {L'[', L'{', 0xDB},
                                {L'\\', L'|', 0xDC}, {L']', L'}', 0xDD}, {L'\'', L'"', 0xDE}};
    for (const Oem& key : kOemKeys)
        if (c == key.plain || c == key.shifted) return key.vk;
    return 0;
}

void sendEvent(const Event& e) {
    switch (e.verb) {
    case Verb::Key: platform::injectKey(e.code, e.down); break;
    case Verb::Type:
        for (wchar_t c : e.text) {
            // A key-down with its character, then the key-up a real keyboard sends.
            const uint16_t vk = keyOfCharacter(c);
            if (vk) platform::injectKey(vk, true);
            platform::injectText(std::wstring(1, c));
            if (vk) platform::injectKey(vk, false);
        }
        break;
    case Verb::MouseMove: platform::injectMouseMotion(e.x, e.y); break;
    case Verb::MouseButton:
        platform::injectMouseButton(e.button == 0   ? platform::MouseButton::Left
                                    : e.button == 1 ? platform::MouseButton::Middle
                                                    : platform::MouseButton::Right,
                                    e.down);
        break;
    case Verb::MouseWheel: platform::injectMouseWheel(e.x); break;
    case Verb::PadConnect: platform::injectPadConnection(e.slot, e.down); break;
    case Verb::PadButton: platform::injectPadButton(e.slot, e.code, e.down); break;
    case Verb::PadTrigger: platform::injectPadTrigger(e.slot, e.right, static_cast<uint8_t>(e.x)); break;
    case Verb::PadStick:
        platform::injectPadStick(e.slot, e.right, static_cast<int16_t>(e.x), static_cast<int16_t>(e.y));
        break;
    case Verb::Close: platform::injectWindowClose(); break;
    case Verb::Capture:
    case Verb::Dump: break;  // written when the frame is presented
    }
}

void beforeFrame(uint64_t frame) {
    state.frameStart = Clock::now();
    platform::advanceVirtualClock(state.options->dt * 1000.0);
    const auto& events = state.script->events;
    for (; state.nextEvent < events.size() && events[state.nextEvent].frame <= frame; ++state.nextEvent)
        if (events[state.nextEvent].frame == frame) sendEvent(events[state.nextEvent]);
    if (frame == state.closeFrame) platform::injectWindowClose();
    // A program that cannot be closed (no window) must not run forever.
    if (frame == state.closeFrame + kFramesAfterCloseBeforeQuit) {
        state.failures.push_back("the window did not close; quitting");
        platform::postQuitMessage(0);
    }
}

void writeOutputs(uint64_t frame) {
    if (state.startupMs == 0) state.startupMs = std::chrono::duration<double, std::milli>(Clock::now() - programStart).count();
    const auto& events = state.script->events;
    for (size_t i = state.nextOutput; i < events.size() && events[i].frame <= frame; ++i) {
        const Event& e = events[i];
        if (e.frame != frame) continue;
        const std::string path = state.options->outDir + "/" + e.file;
        if (e.verb == Verb::Dump) {
            std::ofstream out(path, std::ios::binary);
            out << stateDumpJson(frame) << '\n';
            if (!out) state.failures.push_back("cannot write " + path);
        } else if (e.verb == Verb::Capture) {
            std::vector<uint8_t> rgba;
            int width = 0, height = 0;
            std::string error;
            if (!graphics::readPresentedFrame(rgba, width, height))
                error = "no presented image";
            else
                writePng(path, rgba, width, height, error);
            if (!error.empty()) state.failures.push_back("capture " + e.file + ": " + error);
        }
    }
    while (state.nextOutput < events.size() && events[state.nextOutput].frame <= frame) ++state.nextOutput;
}

void afterFrame(uint64_t) {
    ++state.framesRun;
    state.drawCalls += graphics::drawCallsThisFrame();
    state.frameMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - state.frameStart).count());
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t index =
        std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5));
    return values[index];
}

std::string summaryJson(int exitCode) {
    core::JsonWriter j;
    j.beginObject();
    j.member("frames", state.framesRun);
    j.member("exitCode", exitCode);
    j.key("messageBoxes");
    j.beginArray();
    for (const std::wstring& text : platform::shownMessageBoxes()) j.value(platform::toUtf8(text));
    j.endArray();
    j.member("frameMsMedian", percentile(state.frameMs, 0.5));
    j.member("frameMsP99", percentile(state.frameMs, 0.99));
    j.member("frameMsMax", percentile(state.frameMs, 1.0));
    j.member("startupMs", state.startupMs);
    j.member("drawCallsPerFrame",
             state.framesRun ? static_cast<double>(state.drawCalls) / static_cast<double>(state.framesRun) : 0.0);
    j.key("failures");
    j.beginArray();
    for (const std::string& f : state.failures) j.value(f);
    j.endArray();
    j.endObject();
    return j.text;
}

}  // namespace

bool parseOptions(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            error = "";
            return false;
        }
        if (!hasValue) {
            error = "missing value after " + arg;
            return false;
        }
        const std::string value = argv[++i];
        char* end = nullptr;
        if (arg == "--script") {
            options.scriptPath = value;
        } else if (arg == "--out") {
            options.outDir = value;
        } else if (arg == "--frames") {
            const unsigned long long n = std::strtoull(value.c_str(), &end, 10);
            if (*end || value.empty() || value[0] == '-' || n == 0 || n > 100'000'000) {
                error = "--frames takes a whole number from 1";
                return false;
            }
            options.frames = n;
        } else if (arg == "--dt") {
            const double dt = std::strtod(value.c_str(), &end);
            if (*end || value.empty() || !(dt > 0.0) || dt > 10.0) {
                error = "--dt takes seconds per frame, above 0 and at most 10";
                return false;
            }
            options.dt = dt;
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    return true;
}

int run(const Options& options, const Script& script) {
    state = ReplayState{};
    state.options = &options;
    state.script = &script;
    uint64_t lastFrame = 0;
    for (const Event& e : script.events) lastFrame = std::max(lastFrame, e.frame);
    state.closeFrame = options.frames ? options.frames : lastFrame + 1;
    state.frameMs.reserve(
        static_cast<size_t>(std::min<uint64_t>(state.closeFrame + kFramesAfterCloseBeforeQuit, 1'000'000)));

    std::error_code ec;
    std::filesystem::create_directories(options.outDir, ec);

    platform::setMessageBoxesSuppressed(true);
    platform::useVirtualClock(1000.0);
    // Pads come from the script only, never from a device that happens to be plugged in.
    platform::useFakeControllers();
    core::beforeFrameHook = beforeFrame;
    core::presentedFrameHook = writeOutputs;
    core::afterFrameHook = afterFrame;
    const int exitCode = app::runProgram();
    core::beforeFrameHook = core::presentedFrameHook = core::afterFrameHook = nullptr;

    // Outputs the run never reached are as missing as those that could not be written.
    for (size_t i = state.nextOutput; i < script.events.size(); ++i) {
        const Event& e = script.events[i];
        if (e.verb == Verb::Capture || e.verb == Verb::Dump)
            state.failures.push_back(e.file + " at frame " + std::to_string(e.frame) + ": the run ended after frame " +
                                     std::to_string(state.framesRun));
    }
    for (const std::string& f : state.failures) std::cerr << "brimvale-replay: " << f << '\n';
    std::cout << summaryJson(exitCode) << std::endl;
    if (exitCode == 0 && !state.failures.empty()) return kExitOutputFailed;
    return exitCode;
}

}  // namespace replay
