// The real clocks over std::chrono's steady clock.
#include "platform/backend.h"

#include <chrono>

namespace platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Set while the program's static objects are initialised, so the process clock counts from about
// then, not from its first call. Being steady, it ignores changes to the system time.
const SteadyClock::time_point processStart = SteadyClock::now();

}  // namespace

double systemProcessClockMs() {
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - processStart).count());
}

uint64_t systemTickCountMs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now().time_since_epoch()).count());
}

}  // namespace platform
