// Leaks on purpose, from our own code: the sanitizer run's options and suppressions must still
// report it (see leak_canary.sh). Twice: called from main, and from a callback of the C library,
// whose frames have no frame pointers, so that the unwinder's stack ends in a frame it cannot name.
#include "platform/platform.h"

#include <cstdlib>
#include <string>

namespace {

// The characters are allocated inside the platform library; the string holding them is dropped.
void leakAString(size_t length) { static_cast<void>(new std::wstring(platform::fromUtf8(std::string(length, 'x')))); }

int compareAndLeak(const void* a, const void* b) {
    leakAString(96);
    return *static_cast<const int*>(a) - *static_cast<const int*>(b);
}

}  // namespace

int main() {
    leakAString(64);
    int numbers[] = {2, 1};
    std::qsort(numbers, 2, sizeof(int), compareAndLeak);
    return 0;
}
