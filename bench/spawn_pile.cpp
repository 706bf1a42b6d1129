// The worst spawn the console allows: N cubes created at one point in one frame, as
// "spawn cube N" does. Every pair of them overlaps at first, so the first frames carry about
// N^2/2 contact pairs. Frames are stepped as the game steps them: each frame simulates the wall
// time the previous one took (at most 10 internal steps), so a slow frame makes the next one do
// more work, as it would on screen. Frame times are the thread's CPU time, so that other work on
// a shared machine does not count; settleSeconds adds them up.
//
// Counters: worstFrameMs (the longest frame), peakMB (resident memory growth from the spawn to
// the end), settleSeconds (wall time until a frame takes under restFrameMs * 2 for a second in a
// row), restFrameMs (the frame time once settled, physics only). SpawnRemoveRounds below: the
// memory left behind by spawning and removing.
#include "world/world_internal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double residentMB() {
    platform::ProcessMemory memory;
    platform::processMemory(memory);
    return static_cast<double>(memory.workingSet) / (1024.0 * 1024.0);
}

double peakResidentMB() {
    platform::ProcessMemory memory;
    platform::processMemory(memory);
    return static_cast<double>(memory.peakWorkingSet) / (1024.0 * 1024.0);
}

void SpawnPile(benchmark::State& state) {
    const int64_t count = state.range(0);
    double worstMs = 0, settleSeconds = -1, restMs = 0, peakMB = 0;
    for (auto _ : state) {
        world::destroyPhysics();
        world::initPhysics();
        const double before = residentMB();
        for (int64_t i = 0; i < count; ++i) world::spawnBuiltinObject(L"cube", 1.0f, 0.3f, -1.0f);

        double frameSeconds = 1.0 / 60.0;
        double elapsed = 0, calmSince = -1;
        // Up to two minutes of frames; settled once frames stay cheap for a second.
        while (elapsed < 120.0) {
            const double start = threadCpuMs();
            world::stepPhysics(frameSeconds);
            const double ms = threadCpuMs() - start;
            worstMs = std::max(worstMs, ms);
            frameSeconds = std::max(ms / 1000.0, 1.0 / 60.0);
            elapsed += frameSeconds;
            if (ms >= 8.0) {
                calmSince = -1;
            } else if (calmSince < 0) {
                calmSince = elapsed;
            } else if (elapsed - calmSince >= 1.0) {
                settleSeconds = calmSince;
                restMs = ms;
                break;
            }
        }
        peakMB = peakResidentMB() - before;
    }
    state.counters["worstFrameMs"] = worstMs;
    state.counters["peakMB"] = peakMB;
    state.counters["settleSeconds"] = settleSeconds;
    state.counters["restFrameMs"] = restMs;
}
BENCHMARK(SpawnPile)->Arg(250)->Arg(348)->Arg(400)->Arg(500)->Unit(benchmark::kSecond)->Iterations(1);

// "spawn cube 300" at the player and "remove all", twenty rounds with two frames stepped in each:
// growthMB is the resident memory after the last round less that after the first (removed
// bodies, their shapes and contact lists must not pile up).
void SpawnRemoveRounds(benchmark::State& state) {
    double firstMB = 0, lastMB = 0;
    for (auto _ : state) {
        world::destroyPhysics();
        world::initPhysics();
        for (int round = 0; round < 20; ++round) {
            world::spawnObjectsById(L"cube", 300, 1.0f, 0.3f, -1.0f);
            world::stepPhysics(1.0 / 60.0);
            world::stepPhysics(1.0 / 60.0);
            world::removeWorldObjects(std::vector<bool>(world::worldObjects.size(), true));
            (round == 0 ? firstMB : lastMB) = residentMB();
        }
    }
    state.counters["growthMB"] = lastMB - firstMB;
}
BENCHMARK(SpawnRemoveRounds)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
