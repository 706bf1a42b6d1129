// Frame timing and CPU sampling on a virtual clock.
#include "core/timing.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

namespace {

// Drives core::tickTimer and core::sampleCpuUsage on a virtual clock, so the timing results are
// exact and need no waiting. The timer and the CPU monitor are globals, replaced before each test.
// The clock must be virtual before the first tick, and each test moves it by hand between calls.
struct TimingTest : ::testing::Test {
    void SetUp() override {
        platform::useVirtualClock(5000.0);
        core::frameTimer = core::FrameTimer{};
        core::cpuMonitor = core::CpuMonitor{};
    }
    // The clock choice is global, so it is undone here for whatever test runs next in the same
    // program.
    void TearDown() override { platform::useRealClock(); }
    static void frame(double ms) {
        // The clock moves first, so ms is the length of the frame that the following tick closes.
        platform::advanceVirtualClock(ms);
        core::tickTimer(core::kSlotFrame);
    }
};

TEST_F(TimingTest, FirstFrameShowsFpsAndMinimumIsCappedAtSixty) {
    core::tickTimer(core::kSlotFrame);
    EXPECT_FLOAT_EQ(core::frameTimer.fps, 5.0f);  // one frame over the pre-dated 200 ms window
    // The 5 fps of that first window do not enter the minimum.
    EXPECT_FLOAT_EQ(core::frameTimer.minFps, 60.0f);
    // 40 frames of 5 ms fill one 200 ms window: 40 / 0.2 s = 200.
    for (int i = 0; i < 40; ++i) frame(5.0);  // 200 frames per second
    EXPECT_FLOAT_EQ(core::frameTimer.fps, 200.0f);
    EXPECT_FLOAT_EQ(core::frameTimer.maxFps, 200.0f);
    EXPECT_FLOAT_EQ(core::frameTimer.minFps, 60.0f);  // never above 60, even when running faster
    for (int i = 0; i < 10; ++i) frame(50.0);
    EXPECT_FLOAT_EQ(core::frameTimer.minFps, 20.0f);
}

TEST_F(TimingTest, FrameTimesAreClampedAndKeepOneHundred) {
    core::tickTimer(core::kSlotFrame);
    frame(250.0);
    EXPECT_DOUBLE_EQ(core::frameTimer.frameTimes.back(), 100.0);
    // Only the stored frame time is capped at 100 ms; the elapsed time keeps the full 0.25 s.
    EXPECT_DOUBLE_EQ(core::frameTimer.elapsed[core::kSlotFrame], 0.25);
    frame(0.0);
    EXPECT_DOUBLE_EQ(core::frameTimer.frameTimes.back(), 0.0);
    frame(16.7);  // whole milliseconds only
    EXPECT_DOUBLE_EQ(core::frameTimer.frameTimes.back(), 16.0);
    for (int i = 0; i < 300; ++i) frame(1.0);
    EXPECT_EQ(core::frameTimer.frameTimes.size(), 100u);
}

TEST_F(TimingTest, SecondCounterCatchesUpOneSecondPerFrame) {
    core::tickTimer(core::kSlotFrame);
    EXPECT_EQ(core::frameTimer.framesThisSecond, 0);  // the first call closes the pre-dated second
    frame(10.0);
    frame(10.0);
    EXPECT_EQ(core::frameTimer.framesThisSecond, 2);
    frame(3500.0);  // a stall: the boundary moves by one second only
    EXPECT_EQ(core::frameTimer.framesThisSecond, 0);
    // The clock is still beyond the moved boundary, so this frame closes another second and the
    // count returns to 0 instead of reaching 1.
    frame(1.0);
    EXPECT_EQ(core::frameTimer.framesThisSecond, 0);
    EXPECT_EQ(core::frameTimer.highestSlot, 0);
    core::tickTimer(core::kSlotFrameEnd);
    EXPECT_EQ(core::frameTimer.highestSlot, 32);
}

TEST_F(TimingTest, CpuSamplesAtMostEveryTwoHundredMilliseconds) {
    core::resetCpuHistory();
    EXPECT_EQ(core::cpuMonitor.usageHistory.size(), 100u);
    core::sampleCpuUsage();  // first sample records times only
    EXPECT_EQ(core::cpuMonitor.lastUsage, -1);
    EXPECT_EQ(core::cpuMonitor.displayUsage, 0);
    const uint64_t firstTick = core::cpuMonitor.lastSampleTick;
    platform::advanceVirtualClock(100.0);
    core::sampleCpuUsage();  // too soon: nothing appended
    EXPECT_EQ(core::cpuMonitor.lastSampleTick, firstTick);
    // 100 + 150 = 250 ms since the recorded sample, past the 200 ms limit.
    platform::advanceVirtualClock(150.0);
    core::sampleCpuUsage();
    EXPECT_GE(core::cpuMonitor.displayUsage, 0);
    EXPECT_LE(core::cpuMonitor.displayUsage, 100);
    // The history was filled by the reset and keeps its length, so a new sample pushes an old one
    // out.
    EXPECT_EQ(core::cpuMonitor.usageHistory.size(), 100u);
}

}  // namespace
