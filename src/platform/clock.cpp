// Process and tick clocks, replaceable by a virtual clock for tests and the replay tool.
#include "platform/backend.h"
#include "platform/platform.h"

#include <chrono>

namespace platform {
namespace {

// Answers the process and tick clocks from one shared record while it is active, else from the
// back end. Starting the virtual clock overwrites its time, so advances come after that; the
// profiling clock keeps real time throughout.
struct VirtualClock {
    bool active = false;
    double nowMs = 0.0;
};
VirtualClock virtualClock;

}  // namespace

double processClockMs() { return virtualClock.active ? virtualClock.nowMs : systemProcessClockMs(); }

uint64_t tickCountMs() { return virtualClock.active ? static_cast<uint64_t>(virtualClock.nowMs) : systemTickCountMs(); }

void useVirtualClock(double startMs) {
    virtualClock.active = true;
    virtualClock.nowMs = startMs;
}

void advanceVirtualClock(double ms) { virtualClock.nowMs += ms; }

void useRealClock() { virtualClock = VirtualClock{}; }

bool usingVirtualClock() { return virtualClock.active; }

double profileClockUs() {
    using Clock = std::chrono::steady_clock;
    // Set on the first call, so profile times count from there, not from process start.
    static const Clock::time_point origin = Clock::now();
    return std::chrono::duration<double, std::micro>(Clock::now() - origin).count();
}

}  // namespace platform
