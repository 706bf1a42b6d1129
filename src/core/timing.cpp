// Frame timing and CPU sampling.
#include "core/timing.h"

#include "platform/platform.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>

namespace core {

// Keeps the frame clock, the frame rate and the process's CPU share in two shared records.
// tickTimer stamps any slot, but only the frame slot goes on to update the frame counters, the
// rate window and the frame-time history. sampleCpuUsage works separately, comparing cumulative
// system and process times between calls and keeping its own history.
FrameTimer frameTimer;
CpuMonitor cpuMonitor;
double timeScale = 1.0;
double frameDelta = 0.0;

void tickTimer(uint16_t slot) {
    assert(slot < kTimerSlots && "timer slot out of range");
    FrameTimer& t = frameTimer;
    t.highestSlot = std::max(t.highestSlot, slot);
    t.previous[slot] = t.current[slot];
    t.current[slot] = platform::processClockMs();
    // Whole milliseconds, then seconds: 16.7 ms gives 0.016. A slot's first tick measures from 0,
    // so it yields the clock reading itself.
    t.elapsed[slot] = std::trunc(std::fabs(t.current[slot] - t.previous[slot])) / t.ticksPerSecond;
    if (!t.started) {
        t.started = true;
        t.secondStart = t.current[slot] - t.ticksPerSecond;
    }
    if (slot != kSlotFrame) return;

    const double now = t.current[kSlotFrame];
    ++t.framesThisSecond;
    if (now >= t.secondStart + t.ticksPerSecond) {
        t.framesThisSecond = 0;
        t.secondStart += t.ticksPerSecond;  // catches up one second per frame after a stall
    }
    if (!t.windowStarted) {
        t.windowStarted = true;
        t.windowStart = now - 200.0;  // the first frame closes a window at once
    }
    ++t.windowFrames;
    if (now >= t.windowStart + 200.0) {
        // Frames over the window's real length, not a nominal 200 ms: 13 frames in 208 ms give
        // 62.5.
        t.fps = static_cast<float>(t.windowFrames / (now - t.windowStart) * t.ticksPerSecond);
        if (t.fps > t.maxFps) t.maxFps = t.fps;
        if (t.minFps > t.fps) t.minFps = t.fps;
        // -1 means no minimum yet. It lies below any real rate, so the test above cannot replace
        // it; starting from 60 lets later, slower windows lower it.
        if (t.minFps == -1.0f) t.minFps = 60.0f;
        t.windowStart = now;
        t.windowFrames = 0;
    }
    t.frameTimes.pushBack(std::clamp(t.elapsed[kSlotFrame] * 1000.0, 0.0, 100.0));
    while (t.frameTimes.size() > kHistoryLength) t.frameTimes.popFront();
}

void resetCpuHistory() {
    CpuMonitor& c = cpuMonitor;
    c.historyCapacity = kHistoryLength;
    for (int i = 0; i < 99; ++i) c.usageHistory.pushBack(0);
    while (c.usageHistory.size() > c.historyCapacity) c.usageHistory.popFront();
}

int16_t sampleCpuUsage() {
    CpuMonitor& c = cpuMonitor;
    std::atomic_ref<int32_t> busy(c.busy);
    // Only the caller that raises the count from 0 to 1 samples. Each path must lower it again, or
    // later calls would keep repeating the last value.
    if (busy.fetch_add(1) + 1 == 1) {
        // Too soon for a new sample: the old value is returned and nothing is added to the
        // history.
        if (platform::tickCountMs() - c.lastSampleTick <= 200) {
            busy.fetch_sub(1);
            return c.lastUsage;
        }
        uint64_t idle = 0, systemKernel = 0, systemUser = 0, processKernel = 0, processUser = 0;
        if (!platform::systemTimes(idle, systemKernel, systemUser) ||
            !platform::processTimes(processKernel, processUser)) {
            busy.fetch_sub(1);
            return c.lastUsage;
        }
        // The first sample only stores the totals to compare with, so lastUsage stays -1 until the
        // second.
        if (c.lastSampleTick != 0) {
            const uint64_t systemDelta = (systemUser - c.previousSystemUser) + (systemKernel - c.previousSystemKernel);
            if (systemDelta != 0) {
                const uint64_t processDelta =
                    (processUser - c.previousProcessUser) + (processKernel - c.previousProcessKernel);
                // The process's share of the system's time in percent, cut to a whole number: 50
                // of 400 units is 12.5, stored as 12.
                c.lastUsage =
                    static_cast<int16_t>(static_cast<double>(processDelta) * 100.0 / static_cast<double>(systemDelta));
            }
        }
        c.previousSystemKernel = systemKernel;
        c.previousSystemUser = systemUser;
        c.previousProcessKernel = processKernel;
        c.previousProcessUser = processUser;
        c.lastSampleTick = platform::tickCountMs();
        busy.fetch_sub(1);
    } else {
        busy.fetch_sub(1);  // another sampler is running: only append the last value
    }
    // The clamp turns the initial -1 into 0 for display, while the return value keeps it.
    c.displayUsage = std::clamp<int16_t>(c.lastUsage, 0, 100);
    c.usageHistory.pushBack(c.displayUsage);
    while (c.usageHistory.size() > c.historyCapacity) c.usageHistory.popFront();
    return c.lastUsage;
}

}  // namespace core
