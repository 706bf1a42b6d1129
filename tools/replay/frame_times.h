// Frame times for the summary's percentiles, in storage fixed when made: a run of any length
// keeps at most `capacity` samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace replay {

class FrameTimeSamples {
public:
    FrameTimeSamples() = default;  // keeps nothing
    explicit FrameTimeSamples(size_t capacity);

    // Every time while they fit, so the percentiles are exact; past that a uniform sample of all
    // the times added (reservoir sampling, with a fixed seed so that the same times give the same
    // summary). Allocates nothing.
    void add(double ms);
    // The p-quantile (0 to 1) of the kept times, the nearest rank; p = 1 is the largest time
    // ever added, kept or not. 0 when nothing was added. Sorts the kept times in place.
    double percentile(double p);
    uint64_t added() const { return added_; }
    size_t kept() const { return kept_; }

private:
    std::vector<double> samples_;
    size_t kept_ = 0;
    uint64_t added_ = 0;
    double largest_ = 0.0;
    uint64_t random_ = 0x9E3779B97F4A7C15ull;
};

}  // namespace replay
