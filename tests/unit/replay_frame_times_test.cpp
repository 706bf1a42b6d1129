// The replay summary's frame times: exact percentiles while the times fit, a fair sample in the
// same storage when a run is longer.
#include "frame_times.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The nearest-rank percentile of every time, as the summary had it when it kept them all.
double exactPercentile(std::vector<double> times, double p) {
    std::sort(times.begin(), times.end());
    return times[std::min(times.size() - 1, static_cast<size_t>(p * static_cast<double>(times.size() - 1) + 0.5))];
}

// 0 .. count-1, each once, in a scrambled order (a multiplier prime to count).
std::vector<double> scrambled(uint64_t count) {
    std::vector<double> times;
    for (uint64_t i = 0; i < count; ++i) times.push_back(static_cast<double>((i * 7919) % count));
    return times;
}

}  // namespace

TEST(ReplayFrameTimes, PercentilesAreExactWhileTheTimesFit) {
    EXPECT_EQ(replay::FrameTimeSamples(8).percentile(0.5), 0.0) << "nothing added";
    for (uint64_t count : {1u, 2u, 3u, 100u, 1001u}) {
        SCOPED_TRACE(count);
        replay::FrameTimeSamples samples(1001);
        const std::vector<double> times = scrambled(count);
        for (double t : times) samples.add(t * 0.25 + 1.0);
        std::vector<double> expected;
        for (double t : times) expected.push_back(t * 0.25 + 1.0);
        for (double p : {0.5, 0.99, 1.0}) EXPECT_EQ(samples.percentile(p), exactPercentile(expected, p)) << p;
        EXPECT_EQ(samples.kept(), count);
    }
}

// A run 100 times longer than the storage keeps the storage's size, a fair sample of the whole
// run (not its first or last frames) and the true largest time.
TEST(ReplayFrameTimes, ALongRunKeepsAFairSampleInTheSameStorage) {
    constexpr uint64_t kCapacity = 2000, kFrames = 200'000;
    replay::FrameTimeSamples samples(kCapacity);
    // The first half of the run is fast, the second slow: a median from either half alone is far off.
    for (uint64_t i = 0; i < kFrames; ++i) samples.add(i < kFrames / 2 ? 1.0 + 0.001 * double(i % 100) : 3.0);
    samples.add(50.0);
    EXPECT_EQ(samples.added(), kFrames + 1);
    EXPECT_EQ(samples.kept(), kCapacity);
    EXPECT_EQ(samples.percentile(1.0), 50.0);
    const double p25 = samples.percentile(0.25), p75 = samples.percentile(0.75);
    EXPECT_GT(p25, 1.0);
    EXPECT_LT(p25, 1.1);
    EXPECT_EQ(p75, 3.0);
    // Half of the kept times from each half of the run: within 100 of 1,000 (the sample's standard
    // deviation is about 22).
    EXPECT_LT(samples.percentile(0.45), 2.0);
    EXPECT_GT(samples.percentile(0.55), 2.0);
}
