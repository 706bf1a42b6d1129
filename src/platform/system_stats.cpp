// CPU times and memory figures from /proc, getrusage and sysinfo.
#include "platform/platform.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace platform {
namespace {

// Times leave this code in units of 100 ns, so 10,000,000 of them make a second.
constexpr uint64_t kHundredNsPerSecond = 10'000'000;

// Divides before multiplying: at 100 ticks a second each tick is worth 100,000 units, so 250 ticks
// give 25,000,000, or 2.5 s. A tick rate that does not divide 10,000,000 evenly loses the
// remainder.
uint64_t ticksToHundredNs(unsigned long long ticks) {
    static const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    // sysconf reports failure as -1. Returning 0 also keeps the division below away from zero.
    if (ticksPerSecond <= 0) return 0;
    return static_cast<uint64_t>(ticks) * (kHundredNsPerSecond / static_cast<uint64_t>(ticksPerSecond));
}

uint64_t timevalToHundredNs(const timeval& tv) {
    return static_cast<uint64_t>(tv.tv_sec) * kHundredNsPerSecond + static_cast<uint64_t>(tv.tv_usec) * 10;
}

}  // namespace

// Totals since boot over all processors, so a load figure needs the difference between two calls.
// On failure the three outputs keep their old values.
bool systemTimes(uint64_t& idle, uint64_t& kernel, uint64_t& user) {
    FILE* file = std::fopen("/proc/stat", "r");
    if (!file) return false;
    unsigned long long usr = 0, nice = 0, sys = 0, idl = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    // The first line of /proc/stat sums all processors. Counters absent from a shorter line stay
    // 0, and only the first four, up to idle, are required.
    const int fields = std::fscanf(file, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &usr, &nice, &sys, &idl,
                                   &iowait, &irq, &softirq, &steal);
    std::fclose(file);
    if (fields < 4) return false;
    // Must be set before kernel, which adds it in. Waiting for I/O counts as idle.
    idle = ticksToHundredNs(idl + iowait);
    // As on Windows, kernel time counts the idle time too.
    kernel = ticksToHundredNs(sys + irq + softirq + steal) + idle;
    user = ticksToHundredNs(usr + nice);
    return true;
}

// Covers all threads of this process. Kernel time holds no idle share here, unlike in systemTimes.
bool processTimes(uint64_t& kernel, uint64_t& user) {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return false;
    kernel = timevalToHundredNs(usage.ru_stime);
    user = timevalToHundredNs(usage.ru_utime);
    return true;
}

bool memoryStatus(MemoryStatus& out) {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return false;
    // sysinfo counts memory in blocks of mem_unit bytes; a zero unit is taken as plain bytes.
    const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    out.totalPhysical = static_cast<uint64_t>(info.totalram) * unit;
    out.availablePhysical = static_cast<uint64_t>(info.freeram + info.bufferram) * unit;
    // MemAvailable is the better "available" figure where the kernel offers it.
    if (FILE* file = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        while (std::fgets(line, sizeof(line), file)) {
            unsigned long long kib = 0;
            if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
                out.availablePhysical = static_cast<uint64_t>(kib) * 1024;
                break;
            }
        }
        std::fclose(file);
    }
    // A whole percentage, rounded down: 16 GiB in total with 4 GiB available gives 75.
    out.loadPercent = out.totalPhysical
                          ? static_cast<uint32_t>((out.totalPhysical - out.availablePhysical) * 100 / out.totalPhysical)
                          : 0;
    return true;
}

bool processMemory(ProcessMemory& out) {
    FILE* file = std::fopen("/proc/self/status", "r");
    if (!file) return false;
    char line[256];
    unsigned long long rss = 0, hwm = 0, anon = 0;
    while (std::fgets(line, sizeof(line), file)) {
        // Each line is tried against all three labels. A scan that does not match leaves its
        // variable alone, so values found earlier survive the later lines.
        std::sscanf(line, "VmRSS: %llu kB", &rss);
        std::sscanf(line, "VmHWM: %llu kB", &hwm);
        std::sscanf(line, "RssAnon: %llu kB", &anon);
    }
    std::fclose(file);
    out.workingSet = rss * 1024;
    out.peakWorkingSet = hwm * 1024;
    out.privateBytes = anon * 1024;
    // Without a VmRSS figure the call reports failure, although out has already been filled.
    return rss != 0;
}

}  // namespace platform
