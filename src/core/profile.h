// Where a frame's time goes: the frame is cut into phases by marks set at the end of each one,
// on a real clock (a replay's virtual clock does not move it). The last second's figures feed
// the statistics page; a trace records whole frames as Chrome trace events for Perfetto.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace core {

// In frame order. A phase lasts from the mark before it to its own mark, so the phases of a
// frame add up to the frame; a phase that did not run this frame has no mark and lasts 0.
enum class Phase : uint8_t {
    InputAndMessages,  // the message pump, the CPU sample, the cursor, the game-state change
    Platforms,
    PlayerAndAnimation,
    PhysicsStep,  // the Bullet step with its contact callbacks
    Camera,
    FrameStart,  // clear, shared bindings, text frame start
    WorldPass,
    MarkerAndPausePasses,
    Console,
    PhysicsView,
    Overlays,
    Text,  // both fonts' flush
    Present,
    FrameEnd,  // presented-frame hooks, the input bindings' advance
    Count
};
constexpr size_t kPhaseCount = static_cast<size_t>(Phase::Count);

// Short names for the page and the trace ("physics step and contacts").
const char* phaseName(Phase phase);
// Platforms to Camera: the simulation update, one parent event in the trace.
constexpr bool isUpdatePhase(Phase p) { return p >= Phase::Platforms && p <= Phase::Camera; }

struct FrameProfile {
    uint64_t frame = 0;
    double startUs = 0;                   // profile clock at the frame's start
    double phaseEndUs[kPhaseCount] = {};  // 0: the phase did not run
    double gpuMs[kPhaseCount] = {};       // GPU time of the phase's draws; negative: not measured
    double endUs() const;                 // the last mark
    double phaseMs(Phase p) const;        // 0 when it did not run
};

// The last second as shown on the statistics page, refreshed four times a second.
struct ProfileSummary {
    uint32_t frames = 0;  // frames in the second
    double frameMsMedian = 0, frameMsP99 = 0;
    double phaseMs[kPhaseCount] = {};  // mean CPU ms per frame
    double gpuMs[kPhaseCount] = {};    // mean GPU ms per frame; negative: not measured
};

extern ProfileSummary profileSummary;

// Starts frame n's profile (before its message pump).
void beginFrameProfile(uint64_t frame);
// Ends the current phase now.
void markPhase(Phase phase);
// Between beginFrameProfile and endFrameProfile.
bool frameProfileOpen();
// Ends the frame's profile after its last mark: into the history and, while recording, the trace.
void endFrameProfile();
// A GPU time read back for an earlier frame; kept while that frame is still in the history.
void recordGpuTime(uint64_t frame, Phase phase, double ms);
// The profile of frame n while it is among the last ones kept, else null.
const FrameProfile* frameProfile(uint64_t frame);

// Records the next `frames` frames into a trace written as `path` (UTF-8) when they are done,
// or earlier by finishTrace. A trace already recording is written first.
void startTrace(uint64_t frames, const std::string& path);
bool traceRecording();
// Writes the frames recorded so far; logs the file's name, or why it could not be written.
// Nothing when no trace is recording.
void finishTrace();
// The trace's JSON (Chrome trace event format) for recorded frames; what finishTrace writes.
std::string traceJson(const FrameProfile* frames, size_t count);
// Forgets the history, the summary and any trace (tests).
void resetProfiler();

}  // namespace core
