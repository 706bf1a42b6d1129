// The frame profiler: phase marks on the profile clock, the last second's summary and the trace.
#include "core/profile.h"

#include "core/json_writer.h"
#include "core/log.h"
#include "platform/platform.h"
#include "platform/status.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace core {

// Times each frame phase by phase and keeps the results in one shared Profiler. beginFrameProfile
// opens a record, markPhase stamps phase ends into it, and endFrameProfile copies it into a ring
// of recent frames and, while a trace records, into the trace. The summary published here is
// recomputed from that ring at intervals. GPU times come later, by frame number, and recordGpuTime
// patches the stored copies. The shared state has no lock, so the calls belong on one thread, in
// the order begin, mark, end.
ProfileSummary profileSummary;

namespace {

// Indexed by Phase, so the order must follow the enum. A phase added there without a name here
// leaves a null entry, which phaseName and the trace would pass on.
constexpr const char* kPhaseNames[kPhaseCount] = {"input and messages",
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

// Enough for one second at 1000 frames a second; older frames drop out.
constexpr size_t kHistoryFrames = 1024;
constexpr double kSummaryWindowUs = 1'000'000.0;
constexpr double kSummaryRefreshUs = 250'000.0;

struct Profiler {
    FrameProfile current;
    double lastMarkUs = 0;
    bool inFrame = false;
    FrameProfile history[kHistoryFrames];
    size_t historyCount = 0;  // frames kept, at most kHistoryFrames; the newest at historyNext - 1
    size_t historyNext = 0;
    // One interval below zero, so the first finished frame refreshes the summary at once.
    double lastSummaryUs = -kSummaryRefreshUs;
    // Scratch for the summary's percentiles: sorting in place never allocates.
    double frameMs[kHistoryFrames] = {};

    bool tracing = false;
    uint64_t traceFirstFrame = 0;  // a trace started during a frame begins with the next one
    uint64_t traceFramesLeft = 0;
    std::string tracePath;
    std::vector<FrameProfile> traced;
};
Profiler profiler;

// GPU times start at -1 because 0 would count as a measured pass that took no time.
FrameProfile freshProfile(uint64_t frame, double startUs) {
    FrameProfile p;
    p.frame = frame;
    p.startUs = startUs;
    std::fill(std::begin(p.gpuMs), std::end(p.gpuMs), -1.0);
    return p;
}

// Nearest-rank percentile of the first n values (reordered).
double percentile(double* values, size_t n, double p) {
    if (n == 0) return 0;
    // Ranks count from 1: for 60 frames, p = 0.5 gives rank 30, index 29, and p = 0.99 gives
    // ceil(59.4) = 60, index 59, the slowest frame. The clamp below keeps the index between 0 and
    // n - 1.
    const auto rank = static_cast<size_t>(std::ceil(p * static_cast<double>(n)));
    const size_t k = std::min(n, std::max<size_t>(rank, 1)) - 1;
    std::nth_element(values, values + k, values + n);
    return values[k];
}

// Averages the frames that ended within the window before nowUs. CPU means divide by all those
// frames, GPU means only by the frames with a measurement: a phase taking 2 ms in 30 of 60 frames
// shows 1 ms of CPU, but 2 ms of GPU if only those 30 were measured.
void refreshSummary(double nowUs) {
    Profiler& pr = profiler;
    ProfileSummary s;
    std::fill(std::begin(s.gpuMs), std::end(s.gpuMs), -1.0);
    double gpuSum[kPhaseCount] = {};
    uint32_t gpuFrames[kPhaseCount] = {};
    size_t n = 0;
    for (size_t i = 0; i < pr.historyCount; ++i) {
        // Walks back from the newest frame. Adding kHistoryFrames first keeps the unsigned index
        // from wrapping below zero: with historyNext 0 and i 0 it gives 1023.
        const FrameProfile& f = pr.history[(pr.historyNext + kHistoryFrames - 1 - i) % kHistoryFrames];
        // Frames are stored in time order, so the first one too old ends the search.
        if (f.endUs() < nowUs - kSummaryWindowUs) break;
        pr.frameMs[n++] = (f.endUs() - f.startUs) / 1000.0;
        for (size_t p = 0; p < kPhaseCount; ++p) {
            s.phaseMs[p] += f.phaseMs(static_cast<Phase>(p));
            if (f.gpuMs[p] >= 0) gpuSum[p] += f.gpuMs[p], ++gpuFrames[p];
        }
    }
    s.frames = static_cast<uint32_t>(n);
    for (size_t p = 0; p < kPhaseCount && n > 0; ++p) {
        s.phaseMs[p] /= static_cast<double>(n);
        if (gpuFrames[p]) s.gpuMs[p] = gpuSum[p] / gpuFrames[p];
    }
    s.frameMsMedian = percentile(pr.frameMs, n, 0.5);
    s.frameMsP99 = percentile(pr.frameMs, n, 0.99);
    profileSummary = s;
}

// Searches from the newest frame and stops at the first lower number, which relies on frame
// numbers rising. The pointer refers to a ring slot, whose contents are replaced once
// kHistoryFrames more frames have ended.
FrameProfile* findFrame(uint64_t frame) {
    Profiler& pr = profiler;
    for (size_t i = 0; i < pr.historyCount; ++i) {
        FrameProfile& f = pr.history[(pr.historyNext + kHistoryFrames - 1 - i) % kHistoryFrames];
        if (f.frame == frame) return &f;
        if (f.frame < frame) break;
    }
    return nullptr;
}

// Microseconds with three decimals, so that a frame's phases add up to it in the file too.
struct Micros {
    double origin;
    // Points in time are rounded, and durations are then taken as differences of rounded points.
    // Three phases of 0.0004 us end at 0, 0.001 and 0.001, so they last 0, 0.001 and 0 and match
    // the frame's 0.001; rounding each duration alone would give 0 in total.
    double operator()(double us) const { return std::round((us - origin) * 1000.0) / 1000.0; }
};

void number(JsonWriter& j, double us) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.3f", us);
    j.raw(buffer);
}

// Writes one slice with its start and length in microseconds. Slices on the same track nest by
// time, which is how a frame encloses its update and phases without any explicit link.
void completeEvent(JsonWriter& j, const char* name, const char* category, int track, double ts, double dur,
                   uint64_t frame) {
    j.beginObject();
    j.member("name", name);
    j.member("cat", category);
    j.member("ph", "X");
    j.member("pid", 1);
    j.member("tid", track);
    j.key("ts");
    number(j, ts);
    j.key("dur");
    number(j, dur);
    j.key("args");
    j.beginObject();
    j.member("frame", frame);
    j.endObject();
    j.endObject();
}

void trackName(JsonWriter& j, int track, const char* name) {
    j.beginObject();
    j.member("name", "thread_name");
    j.member("ph", "M");
    j.member("pid", 1);
    j.member("tid", track);
    j.key("args");
    j.beginObject();
    j.member("name", name);
    j.endObject();
    j.endObject();
}

constexpr int kCpuTrack = 1, kGpuTrack = 2;

}  // namespace

const char* phaseName(Phase phase) {
    const auto i = static_cast<size_t>(phase);
    return i < kPhaseCount ? kPhaseNames[i] : "?";
}

double FrameProfile::endUs() const {
    double end = startUs;
    for (double mark : phaseEndUs) end = std::max(end, mark);
    return end;
}

// Measures from the latest earlier mark, so a skipped phase costs its successor nothing extra.
// With the start at 1000 us, phase 0 marked at 1500, phase 1 unmarked and phase 2 at 2700, phase 2
// lasts 1.2 ms.
double FrameProfile::phaseMs(Phase p) const {
    const auto i = static_cast<size_t>(p);
    if (phaseEndUs[i] == 0) return 0;
    double start = startUs;
    for (size_t k = 0; k < i; ++k) start = std::max(start, phaseEndUs[k]);
    return (phaseEndUs[i] - start) / 1000.0;
}

void beginFrameProfile(uint64_t frame) {
    Profiler& pr = profiler;
    pr.lastMarkUs = platform::profileClockUs();
    pr.current = freshProfile(frame, pr.lastMarkUs);
    pr.inFrame = true;
}

// Ignored outside a frame. Marking a phase twice keeps the later time, and phase must be below
// Count because it indexes the array directly.
void markPhase(Phase phase) {
    Profiler& pr = profiler;
    if (!pr.inFrame) return;
    pr.lastMarkUs = platform::profileClockUs();
    pr.current.phaseEndUs[static_cast<size_t>(phase)] = pr.lastMarkUs;
}

bool frameProfileOpen() { return profiler.inFrame; }

void endFrameProfile() {
    Profiler& pr = profiler;
    if (!pr.inFrame) return;
    pr.inFrame = false;
    // Stored before the summary is refreshed, so that the summary includes this frame.
    pr.history[pr.historyNext] = pr.current;
    pr.historyNext = (pr.historyNext + 1) % kHistoryFrames;
    pr.historyCount = std::min(pr.historyCount + 1, kHistoryFrames);
    const double now = pr.current.endUs();
    if (now - pr.lastSummaryUs >= kSummaryRefreshUs) {
        pr.lastSummaryUs = now;
        refreshSummary(now);
    }
    if (!pr.tracing || pr.current.frame < pr.traceFirstFrame) return;
    pr.traced.push_back(pr.current);
    // startTrace refuses a count of 0, so this countdown starts at 1 or more and cannot wrap.
    if (--pr.traceFramesLeft == 0) finishTrace();
}

void recordGpuTime(uint64_t frame, Phase phase, double ms) {
    const auto p = static_cast<size_t>(phase);
    if (p >= kPhaseCount) return;
    // The history and the trace hold separate copies of a frame, so both are patched. A frame
    // found in neither is ignored.
    if (FrameProfile* f = findFrame(frame)) f->gpuMs[p] = ms;
    // Results come a few frames late: the trace's copy of the frame is near its end.
    auto& traced = profiler.traced;
    for (size_t i = traced.size(); i-- > 0;) {
        if (traced[i].frame == frame) {
            traced[i].gpuMs[p] = ms;
            break;
        }
        if (traced[i].frame < frame) break;
    }
}

const FrameProfile* frameProfile(uint64_t frame) { return findFrame(frame); }

void startTrace(uint64_t frames, const std::string& path) {
    // Must come before the path and the recorded frames are replaced, as the running trace is
    // written with them. A count of 0 therefore just ends that trace.
    finishTrace();
    if (frames == 0) return;
    Profiler& pr = profiler;
    pr.tracing = true;
    pr.traceFramesLeft = frames;
    pr.traceFirstFrame = pr.inFrame ? pr.current.frame + 1 : 0;
    pr.tracePath = path;
    pr.traced.clear();
    // Reserving ahead avoids reallocation while frames are being recorded; the cap keeps a huge
    // request from claiming its memory up front.
    pr.traced.reserve(static_cast<size_t>(std::min<uint64_t>(frames, 10'000)));
}

bool traceRecording() { return profiler.tracing; }

std::string traceJson(const FrameProfile* frames, size_t count) {
    JsonWriter j;
    j.beginObject();
    j.member("displayTimeUnit", "ms");
    j.key("traceEvents");
    j.beginArray();
    j.beginObject();
    j.member("name", "process_name");
    j.member("ph", "M");
    j.member("pid", 1);
    j.key("args");
    j.beginObject();
    j.member("name", "Brimvale");
    j.endObject();
    j.endObject();
    trackName(j, kCpuTrack, "CPU");
    trackName(j, kGpuTrack, "GPU");
    // The first frame's start becomes time 0. With no frames the output holds just the process and
    // track names.
    const Micros at{count ? frames[0].startUs : 0.0};
    for (size_t i = 0; i < count; ++i) {
        const FrameProfile& f = frames[i];
        const double start = at(f.startUs), end = at(f.endUs());
        completeEvent(j, "frame", "frame", kCpuTrack, start, end - start, f.frame);
        // The update's phases under one parent.
        double updateStart = -1, updateEnd = -1, previous = start;
        for (size_t p = 0; p < kPhaseCount; ++p) {
            if (f.phaseEndUs[p] == 0) continue;
            const double phaseEnd = at(f.phaseEndUs[p]);
            if (isUpdatePhase(static_cast<Phase>(p))) {
                if (updateStart < 0) updateStart = previous;
                updateEnd = phaseEnd;
            }
            previous = phaseEnd;
        }
        if (updateStart >= 0)
            completeEvent(j, "update", "cpu", kCpuTrack, updateStart, updateEnd - updateStart, f.frame);
        previous = start;
        for (size_t p = 0; p < kPhaseCount; ++p) {
            if (f.phaseEndUs[p] == 0) continue;
            const double phaseEnd = at(f.phaseEndUs[p]);
            completeEvent(j, kPhaseNames[p], "cpu", kCpuTrack, previous, phaseEnd - previous, f.frame);
            previous = phaseEnd;
        }
        // GPU clocks are not the CPU's: the passes are laid end to end from the frame's start.
        double gpuAt = start;
        for (size_t p = 0; p < kPhaseCount; ++p) {
            if (f.gpuMs[p] < 0) continue;
            // Milliseconds to whole nanoseconds, then to microseconds: 1.2345678 ms becomes
            // 1234568 ns and then 1234.568 us.
            const double dur = std::round(f.gpuMs[p] * 1'000'000.0) / 1000.0;
            completeEvent(j, kPhaseNames[p], "gpu", kGpuTrack, gpuAt, dur, f.frame);
            gpuAt += dur;
        }
    }
    j.endArray();
    j.endObject();
    return j.text;
}

void finishTrace() {
    Profiler& pr = profiler;
    if (!pr.tracing) return;
    pr.tracing = false;
    // The text and the frame count are taken before the buffer is released below. A failed write
    // is only logged, and the recorded frames are gone either way.
    const std::string json = traceJson(pr.traced.data(), pr.traced.size());
    const size_t frames = pr.traced.size();
    std::vector<FrameProfile>().swap(pr.traced);  // a steady frame after the trace allocates nothing
    std::string reason;
    const std::wstring name = platform::fromUtf8(pr.tracePath);
    if (failed(platform::replaceWholeFile(pr.tracePath, json, reason))) {
        writeLog(LogWarning, true, L"Trace not written: " + name + L": " + platform::fromUtf8(reason) + L"\n");
        return;
    }
    writeLog(LogPlain, true, L"Trace of " + std::to_wstring(frames) + L" frames written: " + name + L"\n");
}

// Drops a running trace without writing it. Old ring entries stay in memory, but a count of 0
// keeps searches and summaries from reaching them.
void resetProfiler() {
    Profiler& pr = profiler;
    pr.tracing = false;
    std::vector<FrameProfile>().swap(pr.traced);
    pr.current = FrameProfile{};
    pr.inFrame = false;
    pr.historyCount = pr.historyNext = 0;
    pr.lastSummaryUs = -kSummaryRefreshUs;
    profileSummary = ProfileSummary{};
}

}  // namespace core
