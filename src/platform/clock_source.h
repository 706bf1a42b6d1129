// The real clocks behind processClockMs and tickCountMs, one pair per back end; clock.cpp puts
// the virtual clock in front of them.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since the process started, whole (the run-time library's clock() counts so).
double systemProcessClockMs();
// Milliseconds since some fixed point of the system (GetTickCount).
uint64_t systemTickCountMs();

}  // namespace platform
