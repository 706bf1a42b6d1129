// CPU times and memory figures from GetSystemTimes, GetProcessTimes, GlobalMemoryStatusEx and
// GetProcessMemoryInfo.
#include "platform/platform.h"

#include <windows.h>
// psapi.h needs windows.h first.
#include <psapi.h>

namespace platform {
namespace {

// Reads CPU times and memory figures for the whole machine and for this process. The system gives
// times as two 32-bit halves, which hundredNs joins into one count of 100 ns units: high 1 and low
// 5 give 4294967301. When a system call fails, the query returns false and leaves the caller's
// outputs as they were.
uint64_t hundredNs(const FILETIME& t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; }

}  // namespace

// Kernel time includes idle time, so busy time is kernel plus user minus idle, taken between two
// calls.
bool systemTimes(uint64_t& idle, uint64_t& kernel, uint64_t& user) {
    FILETIME i, k, u;
    if (!GetSystemTimes(&i, &k, &u)) return false;
    idle = hundredNs(i), kernel = hundredNs(k), user = hundredNs(u);
    return true;
}

bool processTimes(uint64_t& kernel, uint64_t& user) {
    FILETIME created, exited, k, u;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &k, &u)) return false;
    kernel = hundredNs(k), user = hundredNs(u);
    return true;
}

bool memoryStatus(MemoryStatus& out) {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return false;
    out.loadPercent = status.dwMemoryLoad;
    out.totalPhysical = status.ullTotalPhys;
    out.availablePhysical = status.ullAvailPhys;
    return true;
}

bool processMemory(ProcessMemory& out) {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    // Tells the system that the longer structure, with PrivateUsage, is wanted.
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof counters))
        return false;
    out.workingSet = counters.WorkingSetSize;
    out.peakWorkingSet = counters.PeakWorkingSetSize;
    out.privateBytes = counters.PrivateUsage;
    return true;
}

}  // namespace platform
