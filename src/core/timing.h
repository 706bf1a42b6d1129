// Frame timing (per-slot timer, frame rate, frame-time history) and CPU sampling.
#pragma once

#include "core/history.h"

#include <cstddef>
#include <cstdint>

namespace core {

constexpr size_t kTimerSlots = 512;

// The slots in use. The frame slot is the clock of the simulation; the others are time marks.
constexpr uint16_t kSlotFrame = 0;         // start of the frame update: its elapsed time is frameDelta
constexpr uint16_t kSlotFrameStart = 1;    // the frame's clear and bindings done
constexpr uint16_t kSlotWorldPass = 16;    // world objects and the player's model drawn
constexpr uint16_t kSlotMarkerPass = 17;   // the reference grid drawn
constexpr uint16_t kSlotPauseScreen = 18;  // the pause or exit screen drawn
constexpr uint16_t kSlotDebugScene = 19;   // console, physics view and overlay drawn
constexpr uint16_t kSlotFrameEnd = 32;     // presented, bindings advanced
constexpr size_t kHistoryLength = 100;

struct FrameTimer {
    double previous[kTimerSlots] = {};
    double current[kTimerSlots] = {};
    double elapsed[kTimerSlots] = {};
    uint16_t highestSlot = 0;
    double ticksPerSecond = 1000.0;
    int32_t framesThisSecond = 0;
    float fps = 0.0f;
    History<double, kHistoryLength + 1> frameTimes = History<double, kHistoryLength + 1>::filled(kHistoryLength, 0.0);
    float minFps = -1.0f;
    float maxFps = -1.0f;
    // Kept between ticks; set on first use.
    bool started = false;
    bool windowStarted = false;
    double secondStart = 0.0;
    double windowStart = 0.0;
    int32_t windowFrames = 0;
};

struct CpuMonitor {
    uint64_t previousSystemKernel = 0, previousSystemUser = 0;
    uint64_t previousProcessKernel = 0, previousProcessUser = 0;
    int16_t lastUsage = -1;
    uint64_t lastSampleTick = 0;
    int32_t busy = 0;  // re-entry guard, changed atomically
    uint8_t historyCapacity = kHistoryLength;
    int16_t displayUsage = 0;
    History<int16_t, 256> usageHistory = History<int16_t, 256>::filled(kHistoryLength, 0);
};

extern FrameTimer frameTimer;
extern CpuMonitor cpuMonitor;
// Seconds of the last frame (slot 0's elapsed time), set by the frame update.
extern double frameDelta;
// Simulated seconds per real second: the platforms, the player, its animation and the physics
// step advance by frameDelta x timeScale (the frame timer and the camera's easing do not).
extern double timeScale;

void tickTimer(uint16_t slot);
int16_t sampleCpuUsage();
// The start-up reset of the CPU history.
void resetCpuHistory();

}  // namespace core
