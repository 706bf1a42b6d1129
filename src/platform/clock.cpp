// Process and tick clocks, replaceable by a virtual clock for tests and the replay tool.
#include "platform/platform.h"

#include <chrono>

namespace platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

const SteadyClock::time_point processStart = SteadyClock::now();

struct VirtualClock {
    bool active = false;
    double nowMs = 0.0;
};
VirtualClock virtualClock;

}  // namespace

double processClockMs() {
    if (virtualClock.active) return virtualClock.nowMs;
    // Whole milliseconds, like the run-time library's clock().
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - processStart).count());
}

uint64_t tickCountMs() {
    if (virtualClock.active) return static_cast<uint64_t>(virtualClock.nowMs);
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now().time_since_epoch()).count());
}

void useVirtualClock(double startMs) {
    virtualClock.active = true;
    virtualClock.nowMs = startMs;
}

void advanceVirtualClock(double ms) { virtualClock.nowMs += ms; }

void useRealClock() { virtualClock = VirtualClock{}; }

bool usingVirtualClock() { return virtualClock.active; }

}  // namespace platform
