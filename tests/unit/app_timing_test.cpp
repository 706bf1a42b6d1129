// Frame timing and CPU sampling on a virtual clock.
#include "app/app.h"

#include <gtest/gtest.h>

namespace {

struct TimingTest : ::testing::Test {
    void SetUp() override {
        platform::useVirtualClock(5000.0);
        app::frameTimer = app::FrameTimer{};
        app::cpuMonitor = app::CpuMonitor{};
    }
    void TearDown() override { platform::useRealClock(); }
    static void frame(double ms) {
        platform::advanceVirtualClock(ms);
        app::tickTimer(0);
    }
};

TEST_F(TimingTest, FirstFrameShowsFpsAndMinimumIsCappedAtSixty) {
    app::tickTimer(0);
    EXPECT_FLOAT_EQ(app::frameTimer.fps, 5.0f);  // one frame over the pre-dated 200 ms window
    EXPECT_FLOAT_EQ(app::frameTimer.minFps, 60.0f);
    for (int i = 0; i < 40; ++i) frame(5.0);  // 200 frames per second
    EXPECT_FLOAT_EQ(app::frameTimer.fps, 200.0f);
    EXPECT_FLOAT_EQ(app::frameTimer.maxFps, 200.0f);
    EXPECT_FLOAT_EQ(app::frameTimer.minFps, 60.0f);  // never above 60, even when running faster
    for (int i = 0; i < 10; ++i) frame(50.0);
    EXPECT_FLOAT_EQ(app::frameTimer.minFps, 20.0f);
}

TEST_F(TimingTest, FrameTimesAreClampedAndKeepOneHundred) {
    app::tickTimer(0);
    frame(250.0);
    EXPECT_DOUBLE_EQ(app::frameTimer.frameTimes.back(), 100.0);
    EXPECT_DOUBLE_EQ(app::frameTimer.elapsed[0], 0.25);
    frame(0.0);
    EXPECT_DOUBLE_EQ(app::frameTimer.frameTimes.back(), 0.0);
    frame(16.7);  // whole milliseconds only
    EXPECT_DOUBLE_EQ(app::frameTimer.frameTimes.back(), 16.0);
    for (int i = 0; i < 300; ++i) frame(1.0);
    EXPECT_EQ(app::frameTimer.frameTimes.size(), 100u);
}

TEST_F(TimingTest, SecondCounterCatchesUpOneSecondPerFrame) {
    app::tickTimer(0);
    EXPECT_EQ(app::frameTimer.framesThisSecond, 0);  // the first call closes the pre-dated second
    frame(10.0);
    frame(10.0);
    EXPECT_EQ(app::frameTimer.framesThisSecond, 2);
    frame(3500.0);  // a stall: the boundary moves by one second only
    EXPECT_EQ(app::frameTimer.framesThisSecond, 0);
    frame(1.0);
    EXPECT_EQ(app::frameTimer.framesThisSecond, 0);
    EXPECT_EQ(app::frameTimer.highestSlot, 0);
    app::tickTimer(32);
    EXPECT_EQ(app::frameTimer.highestSlot, 32);
}

TEST_F(TimingTest, CpuSamplesAtMostEveryTwoHundredMilliseconds) {
    app::resetCpuHistory();
    EXPECT_EQ(app::cpuMonitor.usageHistory.size(), 100u);
    app::sampleCpuUsage();  // first sample records times only
    EXPECT_EQ(app::cpuMonitor.lastUsage, -1);
    EXPECT_EQ(app::cpuMonitor.displayUsage, 0);
    const uint64_t firstTick = app::cpuMonitor.lastSampleTick;
    platform::advanceVirtualClock(100.0);
    app::sampleCpuUsage();  // too soon: nothing appended
    EXPECT_EQ(app::cpuMonitor.lastSampleTick, firstTick);
    platform::advanceVirtualClock(150.0);
    app::sampleCpuUsage();
    EXPECT_GE(app::cpuMonitor.displayUsage, 0);
    EXPECT_LE(app::cpuMonitor.displayUsage, 100);
    EXPECT_EQ(app::cpuMonitor.usageHistory.size(), 100u);
}

}  // namespace
