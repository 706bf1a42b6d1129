// The replay driver: script events enter through the platform layer before each frame's pump;
// captures and dumps record each frame as presented. The recorder is the same driver turned
// around: the pump's device input, the pads and each frame's real duration go out as script lines.
#include "replay.h"

#include "app/app.h"
#include "console/console.h"
#include "core/game_state.h"
#include "core/json_writer.h"
#include "core/profile.h"
#include "frame_times.h"
#include "graphics/graphics.h"
#include "platform/png_writer.h"
#include "state_dump.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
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
    uint64_t timedFrames = 0;  // the frames in frameMs and frameCpuMs
    Clock::time_point frameStart;
    FrameTimeSamples frameMs;     // sized up front, so that it does not grow the resident memory
    FrameTimeSamples frameCpuMs;  // the process's CPU time (every thread) in each frame, likewise
    uint64_t frameStartCpu = 0;   // 100 ns units
    uint64_t drawCalls = 0;
    uint64_t uploads = 0;
    std::vector<std::string> failures;

    // Resident memory in KiB: at the warm-up frame, the highest after it, and at the last frame.
    uint64_t warmUpFrame = 0;
    uint64_t residentAtWarmUp = 0, residentHighest = 0, residentAtEnd = 0;

    // Recording.
    std::ofstream recordFile;
    // The player's pads as the game was last given them, through the fake source.
    bool padConnected[platform::kControllerSlots] = {};
    platform::ControllerReading padPlayed[platform::kControllerSlots];
    uint64_t recordFrame = 1;  // the frame whose pump is running
    Clock::time_point lastFrameStart;
    double startupMs = 0;  // from programStart to the first presented frame
};
ReplayState state;
// Set before main runs: start-up is measured from here to the first presented frame.
const Clock::time_point programStart = Clock::now();

constexpr uint64_t kFramesAfterCloseBeforeQuit = 10;
// Frame times kept for the percentiles, each of the two kinds: every frame of runs up to 36
// minutes at 60 frames a second, 1 MiB.
constexpr uint64_t kKeptFrameTimes = 1 << 17;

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
    using namespace platform;
    constexpr Oem kOemKeys[] = {
        {L';', L':', kVkOemSemicolon},    {L'=', L'+', kVkOemPlus},        {L',', L'<', kVkOemComma},
        {L'-', L'_', kVkOemMinus},        {L'.', L'>', kVkOemPeriod},      {L'/', L'?', kVkOemSlash},
        {L'`', L'~', kVkOemGrave},        {L'[', L'{', kVkOemOpenBracket}, {L'\\', L'|', kVkOemBackslash},
        {L']', L'}', kVkOemCloseBracket}, {L'\'', L'"', kVkOemQuote}};
    for (const Oem& key : kOemKeys)
        if (c == key.plain || c == key.shifted) return key.vk;
    return 0;
}

// False when the platform could not queue the event (or a character of it).
bool sendEvent(const Event& e) {
    switch (e.verb) {
    case Verb::Key: return platform::injectKey(e.code, e.down);
    case Verb::Type: {
        bool queued = true;
        for (wchar_t c : e.text) {
            // A key-down with its character, then the key-up a real keyboard sends.
            const uint16_t vk = keyOfCharacter(c);
            if (vk) queued = platform::injectKey(vk, true) && queued;
            queued = platform::injectText(std::wstring(1, c)) && queued;
            if (vk) queued = platform::injectKey(vk, false) && queued;
        }
        return queued;
    }
    case Verb::MouseMove: return platform::injectMouseMotion(e.x, e.y);
    case Verb::MouseButton:
        return platform::injectMouseButton(e.button == 0   ? platform::MouseButton::Left
                                           : e.button == 1 ? platform::MouseButton::Middle
                                                           : platform::MouseButton::Right,
                                           e.down);
    case Verb::MouseWheel: return platform::injectMouseWheel(e.x);
    case Verb::PadConnect: platform::injectPadConnection(e.slot, e.down); return true;
    case Verb::PadButton: platform::injectPadButton(e.slot, e.code, e.down); return true;
    case Verb::PadTrigger: platform::injectPadTrigger(e.slot, e.right, static_cast<uint8_t>(e.x)); return true;
    case Verb::PadStick:
        platform::injectPadStick(e.slot, e.right, static_cast<int16_t>(e.x), static_cast<int16_t>(e.y));
        return true;
    case Verb::Text: return platform::injectText(e.text);
    case Verb::Close: return platform::injectWindowClose();
    case Verb::Capture:
    case Verb::Dump: return true;       // written when the frame is presented
    case Verb::FrameTime: return true;  // taken by the clock before the frame
    case Verb::Exec: console::enterConsoleLine(L"exec " + platform::fromUtf8(e.file)); return true;
    }
    return true;
}

bool recording() { return !state.options->recordPath.empty(); }

void recordEvent(Event e) {
    e.frame = state.recordFrame;
    state.recordFile << formatEvent(e) << '\n';
}

void recordDeviceInput(const platform::DeviceInput& input) {
    Event e;
    switch (input.kind) {
    case platform::DeviceInputKind::Key:
        e.verb = Verb::Key;
        e.code = input.virtualKey;
        e.down = input.down;
        e.repeat = input.repeat && input.down;
        break;
    case platform::DeviceInputKind::Character:
        e.verb = Verb::Text;
        e.text = std::wstring(1, input.character);
        break;
    case platform::DeviceInputKind::MouseMotion:
        e.verb = Verb::MouseMove;
        e.x = input.x, e.y = input.y;
        break;
    case platform::DeviceInputKind::MouseButton:
        e.verb = Verb::MouseButton;
        e.button = input.button == platform::MouseButton::Left     ? 0
                   : input.button == platform::MouseButton::Middle ? 1
                                                                   : 2;
        e.down = input.down;
        break;
    case platform::DeviceInputKind::MouseWheel:
        e.verb = Verb::MouseWheel;
        e.x = input.x;
        break;
    case platform::DeviceInputKind::WindowClose: e.verb = Verb::Close; break;
    }
    recordEvent(std::move(e));
}

// Writes the event into the recording and plays it to the game, as the replay will.
void recordAndSend(Event e) {
    sendEvent(e);
    recordEvent(std::move(e));
}

void recordPadEvent(int slot, Verb verb, bool flag, uint16_t code = 0, int x = 0, int y = 0) {
    Event e;
    e.verb = verb;
    e.slot = slot;
    e.down = verb == Verb::PadConnect || verb == Verb::PadButton ? flag : false;
    e.right = verb == Verb::PadTrigger || verb == Verb::PadStick ? flag : false;
    e.code = code;
    e.x = x, e.y = y;
    recordAndSend(std::move(e));
}

// The player's pads are read once a frame, before its pump, and every change goes to the game
// as the pad verbs of a script: the game never reads the devices themselves, so the recording
// holds all it saw. A button that went down and up again since the last look is a tap (down,
// then up) in the same frame; one held and pressed anew is let go and pressed again.
void recordPads() {
    for (uint32_t slot = 0; slot < platform::kControllerSlots; ++slot) {
        const int n = static_cast<int>(slot);
        platform::ControllerReading now;
        const bool connected = platform::readDeviceController(slot, now) == 0;
        bool& wasConnected = state.padConnected[slot];
        platform::ControllerReading& played = state.padPlayed[slot];
        if (connected != wasConnected) {
            recordPadEvent(n, Verb::PadConnect, connected);
            wasConnected = connected;
            played = platform::ControllerReading{};  // a pad comes and goes at rest
        }
        if (!connected) continue;
        for (uint16_t mask = 1; mask != 0; mask = static_cast<uint16_t>(mask << 1)) {
            const bool was = played.buttons & mask, is = now.buttons & mask, tapped = now.buttonsPressed & mask;
            if (was && (tapped || !is)) recordPadEvent(n, Verb::PadButton, false, mask);
            if (is || tapped) {
                if (!was || tapped) recordPadEvent(n, Verb::PadButton, true, mask);
                if (!is) recordPadEvent(n, Verb::PadButton, false, mask);
            }
        }
        if (now.leftTrigger != played.leftTrigger) recordPadEvent(n, Verb::PadTrigger, false, 0, now.leftTrigger);
        if (now.rightTrigger != played.rightTrigger) recordPadEvent(n, Verb::PadTrigger, true, 0, now.rightTrigger);
        if (now.thumbLX != played.thumbLX || now.thumbLY != played.thumbLY)
            recordPadEvent(n, Verb::PadStick, false, 0, now.thumbLX, now.thumbLY);
        if (now.thumbRX != played.thumbRX || now.thumbRY != played.thumbRY)
            recordPadEvent(n, Verb::PadStick, true, 0, now.thumbRX, now.thumbRY);
        played = now;
    }
}

// The frame takes the real time since the last one, in whole microseconds so that the script
// line gives back exactly the value the game saw.
void recordFrameTime(uint64_t frame) {
    state.recordFrame = frame;
    const double realMs =
        frame == 1 ? state.options->dt * 1000.0
                   : std::chrono::duration<double, std::milli>(state.frameStart - state.lastFrameStart).count();
    state.lastFrameStart = state.frameStart;
    Event e;
    e.verb = Verb::FrameTime;
    e.ms = std::max(1.0, std::round(realMs * 1000.0)) / 1000.0;
    platform::advanceVirtualClock(e.ms);
    recordEvent(std::move(e));
}

// User and kernel time of every thread, the rasteriser's included.
uint64_t processCpuTime() {
    uint64_t kernel = 0, user = 0;
    platform::processTimes(kernel, user);
    return kernel + user;
}

void beforeFrame(uint64_t frame) {
    state.frameStart = Clock::now();
    state.frameStartCpu = processCpuTime();
    if (recording()) recordFrameTime(frame);
    if (state.options->frameStarted) state.options->frameStarted(frame);
    if (recording()) recordPads();
    const auto& events = state.script->events;
    double frameMs = state.options->dt * 1000.0;
    for (size_t i = state.nextEvent; i < events.size() && events[i].frame <= frame; ++i)
        if (events[i].frame == frame && events[i].verb == Verb::FrameTime) frameMs = events[i].ms;
    if (!recording()) platform::advanceVirtualClock(frameMs);
    for (; state.nextEvent < events.size() && events[state.nextEvent].frame <= frame; ++state.nextEvent) {
        const Event& e = events[state.nextEvent];
        // Input the game never saw would make the run a different one than the script says.
        if (e.frame == frame && !sendEvent(e))
            state.failures.push_back("frame " + std::to_string(frame) +
                                     ": input not delivered: " + formatEvent(e).substr(0, 120));
    }
    for (size_t i = state.nextOutput; i < events.size() && events[i].frame <= frame; ++i)
        if (events[i].frame == frame && events[i].verb == Verb::Capture) graphics::keepNextPresentedFrame();
    if (frame == state.closeFrame) platform::injectWindowClose();
    // A program that cannot be closed (no window) must not run forever.
    if (frame == state.closeFrame + kFramesAfterCloseBeforeQuit) {
        state.failures.push_back("the window did not close; quitting");
        platform::postQuitMessage(0);
    }
}

void writeDump(uint64_t frame, const std::string& file) {
    const std::string path = state.options->outDir + "/" + file;
    std::ofstream out(path, std::ios::binary);
    out << stateDumpJson(frame) << '\n';
    if (!out) state.failures.push_back("cannot write " + path);
}

void writeOutputs(uint64_t frame) {
    if (state.startupMs == 0)
        state.startupMs = std::chrono::duration<double, std::milli>(Clock::now() - programStart).count();
    if (recording() && state.options->dumpEvery && frame % state.options->dumpEvery == 0) {
        Event e;
        e.verb = Verb::Dump;
        e.file = "dump-" + std::to_string(frame) + ".json";
        writeDump(frame, e.file);
        recordEvent(std::move(e));
    }
    const auto& events = state.script->events;
    for (size_t i = state.nextOutput; i < events.size() && events[i].frame <= frame; ++i) {
        const Event& e = events[i];
        if (e.frame != frame) continue;
        const std::string path = state.options->outDir + "/" + e.file;
        if (e.verb == Verb::Dump) {
            writeDump(frame, e.file);
        } else if (e.verb == Verb::Capture) {
            std::vector<uint8_t> rgba;
            int width = 0, height = 0;
            std::string error;
            if (!graphics::readPresentedFrame(rgba, width, height)) error = "no presented image";
            else platform::writePng(path, rgba, width, height, error);
            if (!error.empty()) state.failures.push_back("capture " + e.file + ": " + error);
        }
    }
    while (state.nextOutput < events.size() && events[state.nextOutput].frame <= frame) ++state.nextOutput;
}

void sampleResidentMemory(uint64_t frame) {
    const bool last = frame + 1 >= state.closeFrame;
    if (frame < state.warmUpFrame || (frame != state.warmUpFrame && frame % 100 != 0 && !last)) return;
    platform::ProcessMemory memory;
    if (!platform::processMemory(memory)) return;
    const uint64_t kib = memory.workingSet / 1024;
    if (frame == state.warmUpFrame) state.residentAtWarmUp = kib;
    state.residentHighest = std::max(state.residentHighest, kib);
    state.residentAtEnd = kib;
}

void afterFrame(uint64_t frame) {
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - state.frameStart).count();
    const double cpuMs = static_cast<double>(processCpuTime() - state.frameStartCpu) / 10'000.0;
    if (frame >= state.options->measureFrom) {
        state.frameMs.add(ms);
        state.frameCpuMs.add(cpuMs);
        ++state.timedFrames;
    }
    ++state.framesRun;
    state.drawCalls += graphics::drawCallsThisFrame();
    state.uploads += graphics::uploadsThisFrame();
    sampleResidentMemory(frame);
    // A recording survives a crash of the game up to its last whole frame.
    if (recording()) state.recordFile.flush();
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
    j.member("frameMsMedian", state.frameMs.percentile(0.5));
    j.member("frameMsP99", state.frameMs.percentile(0.99));
    j.member("frameMsMax", state.frameMs.percentile(1.0));
    j.member("frameCpuMsMedian", state.frameCpuMs.percentile(0.5));
    j.member("frameCpuMsP99", state.frameCpuMs.percentile(0.99));
    j.member("timedFrames", state.timedFrames);
    j.member("startupMs", state.startupMs);
    // Presents that waited for the GPU: the frames the figures above count as finished.
    j.member("finishedFrames", gpu::counters.finishedPresents);
    j.member("drawCallsPerFrame",
             state.framesRun ? static_cast<double>(state.drawCalls) / static_cast<double>(state.framesRun) : 0.0);
    j.member("uploadsPerFrame",
             state.framesRun ? static_cast<double>(state.uploads) / static_cast<double>(state.framesRun) : 0.0);
    // A start that found every shader in the cache folder translates none.
    j.member("shaderTranslations", gpu::counters.shaderTranslations);
    j.member("shaderCacheHits", gpu::counters.shaderCacheHits);
    j.key("residentKiB");
    j.beginObject();
    j.member("warmUpFrame", state.warmUpFrame);
    j.member("atWarmUp", state.residentAtWarmUp);
    j.member("highestAfterWarmUp", state.residentHighest);
    j.member("atEnd", state.residentAtEnd);
    j.endObject();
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
        if (arg == "--finish-frames") {
            options.finishFrames = true;
            continue;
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
            // An empty folder name would put the outputs at the file system's root.
            if (value.empty()) {
                error = "--out takes a folder name";
                return false;
            }
            options.outDir = value;
        } else if (arg == "--record") {
            options.recordPath = value;
        } else if (arg == "--trace") {
            options.tracePath = value;
        } else if (arg == "--frames" || arg == "--random" || arg == "--dump-every" || arg == "--measure-from") {
            const unsigned long long n = std::strtoull(value.c_str(), &end, 10);
            const bool zeroAllowed = arg != "--frames" && arg != "--measure-from";
            if (*end || value.empty() || !std::isdigit(static_cast<unsigned char>(value[0])) ||
                (n == 0 && !zeroAllowed) || n > 100'000'000) {
                error = arg + (zeroAllowed ? " takes a whole number" : " takes a whole number from 1");
                return false;
            }
            if (arg == "--frames") options.frames = n;
            else if (arg == "--dump-every") options.dumpEvery = n;
            else if (arg == "--measure-from") options.measureFrom = n;
            else options.randomInput = true, options.seed = n;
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
    if (options.randomInput && (!options.scriptPath.empty() || !options.recordPath.empty())) {
        error = "--random plays its own input: it takes neither --script nor --record";
        return false;
    }
    if (options.randomInput && options.frames < 2) {
        error = "--random needs --frames, at least 2";
        return false;
    }
    if (options.frames && options.measureFrom > options.frames) {
        error = "--measure-from must leave a frame to time: it takes a frame up to --frames";
        return false;
    }
    if (!options.recordPath.empty() && !options.scriptPath.empty()) {
        error = "--record takes the player's input: it takes no --script";
        return false;
    }
    return true;
}

int run(const Options& options, const Script& script) {
    state = ReplayState{};
    state.options = &options;
    state.script = &script;
    uint64_t lastFrame = 0;
    for (const Event& e : script.events) lastFrame = std::max(lastFrame, e.frame);
    // A recording runs until the player closes the window, unless --frames says otherwise.
    constexpr uint64_t kNoEnd = 1'000'000'000'000;
    state.closeFrame = options.frames ? options.frames : !options.recordPath.empty() ? kNoEnd : lastFrame + 1;
    state.warmUpFrame = std::max<uint64_t>(1, std::min(kWarmUpFrames, state.closeFrame / 2));
    const auto keptFrameTimes =
        static_cast<size_t>(std::min(state.closeFrame + kFramesAfterCloseBeforeQuit, kKeptFrameTimes));
    state.frameMs = FrameTimeSamples(keptFrameTimes);
    state.frameCpuMs = FrameTimeSamples(keptFrameTimes);

    std::error_code ec;
    std::filesystem::create_directories(options.outDir, ec);
    if (!options.recordPath.empty()) {
        state.recordFile.open(options.recordPath, std::ios::binary | std::ios::trunc);
        if (!state.recordFile) {
            std::cerr << "brimvale-replay: cannot write " << options.recordPath << '\n';
            return kExitUsage;
        }
        state.recordFile << "# Recorded by brimvale-replay --record: replay with --script to get the same dumps.\n";
        platform::setDeviceInputListener(recordDeviceInput);
    }

    // A player at the window sees message boxes; a script has nobody to answer them.
    platform::setMessageBoxesSuppressed(options.recordPath.empty());
    platform::useVirtualClock(1000.0);
    // The game reads pads from the script only, never from a device that happens to be plugged
    // in; while recording, the recorder plays the player's pads to it the same way.
    platform::useFakeControllers();
    // The off-screen driver's swap finishes nothing: without this the frame figures count only
    // what a frame submits. Only on request, as the wait makes every replay slower.
    gpu::finishEveryPresent = options.finishFrames;
    core::beforeFrameHook = beforeFrame;
    core::presentedFrameHook = writeOutputs;
    core::afterFrameHook = afterFrame;
    if (!options.tracePath.empty()) {
        std::filesystem::remove(options.tracePath, ec);  // what is there afterwards is this run's
        core::startTrace(UINT64_MAX, options.tracePath);
    }
    const int exitCode = app::runProgram();
    core::finishTrace();  // the shutdown wrote it, unless the start-up failed
    if (!options.tracePath.empty() && !std::filesystem::exists(options.tracePath, ec))
        state.failures.push_back("cannot write the trace " + options.tracePath);
    core::beforeFrameHook = core::presentedFrameHook = core::afterFrameHook = nullptr;
    gpu::finishEveryPresent = false;
    platform::setDeviceInputListener(nullptr);
    if (state.recordFile.is_open()) {
        state.recordFile.close();
        if (!state.recordFile) state.failures.push_back("cannot write " + options.recordPath);
    }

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
