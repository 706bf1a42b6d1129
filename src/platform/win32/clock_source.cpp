// The real clocks over QueryPerformanceCounter and GetTickCount64.
#include "platform/backend.h"

#include <windows.h>

namespace platform {
namespace {

int64_t counterNow() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

const int64_t processStart = counterNow();

int64_t counterFrequency() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

}  // namespace

double systemProcessClockMs() {
    static const int64_t frequency = counterFrequency();
    // Whole milliseconds, like the run-time library's clock().
    return static_cast<double>((counterNow() - processStart) * 1000 / frequency);
}

uint64_t systemTickCountMs() { return GetTickCount64(); }

}  // namespace platform
