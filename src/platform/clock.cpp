// Process and tick clocks, replaceable by a virtual clock for tests and the replay tool.
#include "platform/backend.h"
#include "platform/platform.h"

namespace platform {
namespace {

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

}  // namespace platform
