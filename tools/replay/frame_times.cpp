/*
 * Fills the slots in order, then overwrites random ones; the count and the maximum cover every
 * time added, so sampling cannot lose the peak.
 */
#include "frame_times.h"

#include <algorithm>

namespace replay {

FrameTimeSamples::FrameTimeSamples(size_t capacity) : samples_(capacity, 0.0) {}

void FrameTimeSamples::add(double ms) {
    largest_ = added_ == 0 ? ms : std::max(largest_, ms);
    if (kept_ < samples_.size()) {
        samples_[kept_++] = ms;
    } else if (!samples_.empty()) {
        // splitmix64: each of the times added so far stays kept with the same chance.
        uint64_t z = (random_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // added_ does not count this time yet, hence the + 1: with 4 slots and added_ = 9, the
        // tenth stays with chance 4/10.
        const uint64_t slot = z % (added_ + 1);
        if (slot < samples_.size()) samples_[static_cast<size_t>(slot)] = ms;
    }
    ++added_;
}

double FrameTimeSamples::percentile(double p) {
    if (added_ == 0) return 0.0;
    if (p >= 1.0 || kept_ == 0) return largest_;
    const auto end = samples_.begin() + static_cast<ptrdiff_t>(kept_);
    std::sort(samples_.begin(), end);
    // Adding 0.5 rounds to the nearest index: 5 kept at p = 0.99 give 4.46, so index 4.
    const size_t index = std::min(kept_ - 1, static_cast<size_t>(p * static_cast<double>(kept_ - 1) + 0.5));
    return samples_[index];
}

}  // namespace replay
