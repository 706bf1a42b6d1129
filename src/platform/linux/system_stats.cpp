// CPU times and memory figures from /proc, getrusage and sysinfo.
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// Reports processor times in units of 100 ns and memory in bytes, whatever unit the kernel uses.
// Each query stands alone and returns false when its main source cannot be read. The times are
// running totals, so a load figure needs the difference between two calls.
constexpr uint64_t kHundredNsPerSecond = 10'000'000;

uint64_t ticksToHundredNs(unsigned long long ticks) {
    // Looked up once and kept. At 100 ticks per second, one tick is 100,000 units.
    static const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (ticksPerSecond <= 0) return 0;
    return static_cast<uint64_t>(ticks) * (kHundredNsPerSecond / static_cast<uint64_t>(ticksPerSecond));
}

uint64_t timevalToHundredNs(const timeval& tv) {
    // One microsecond is 10 units: 1 s and 500,000 us give 10,000,000 + 5,000,000 = 15,000,000.
    return static_cast<uint64_t>(tv.tv_sec) * kHundredNsPerSecond + static_cast<uint64_t>(tv.tv_usec) * 10;
}

}  // namespace

bool systemTimes(uint64_t& idle, uint64_t& kernel, uint64_t& user) {
    FILE* file = std::fopen("/proc/stat", "r");
    if (!file) return false;
    unsigned long long usr = 0, nice = 0, sys = 0, idl = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    const int fields = std::fscanf(file, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &usr, &nice, &sys, &idl,
                                   &iowait, &irq, &softirq, &steal);
    std::fclose(file);
    // The first four fields are required; later ones that the kernel does not list stay 0.
    if (fields < 4) return false;
    // Waiting for I/O counts as idle. Since kernel includes idle, busy time is kernel + user -
    // idle.
    idle = ticksToHundredNs(idl + iowait);
    // As on Windows, kernel time counts the idle time too.
    kernel = ticksToHundredNs(sys + irq + softirq + steal) + idle;
    user = ticksToHundredNs(usr + nice);
    return true;
}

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
    // With 16 GiB in total and 4 GiB available this gives 12 * 100 / 16 = 75. The zero check
    // avoids a division by zero.
    out.loadPercent = out.totalPhysical
                          ? static_cast<uint32_t>((out.totalPhysical - out.availablePhysical) * 100 / out.totalPhysical)
                          : 0;
    return true;
}

// Read with plain system calls into the stack: the statistics overlay asks every frame.
bool processMemory(ProcessMemory& out) {
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[8192];
    size_t length = 0;
    // One read may return only part of the text, so it repeats until the end, an error or a full
    // buffer, keeping one byte for the terminator that strstr needs.
    for (ssize_t n; length < sizeof(text) - 1 && (n = read(fd, text + length, sizeof(text) - 1 - length)) > 0;)
        length += static_cast<size_t>(n);
    close(fd);
    text[length] = '\0';
    // Kibibytes after "<field>:", or 0 when the field is missing.
    auto field = [&text](const char* name) -> uint64_t {
        // Callers put a newline before the name, so only a field at the start of a line matches.
        // strtoull skips the blanks before the number.
        const char* at = std::strstr(text, name);
        return at ? std::strtoull(at + std::strlen(name), nullptr, 10) * 1024 : 0;
    };
    const uint64_t rss = field("\nVmRSS:");
    // A missing or zero resident size fails the call before out is touched; the other two fields
    // may be 0.
    if (rss == 0) return false;
    out.workingSet = rss;
    out.peakWorkingSet = field("\nVmHWM:");
    out.privateBytes = field("\nRssAnon:");
    return true;
}

}  // namespace platform
