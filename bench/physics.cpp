// The physics frame with contact collection against Bullet alone on the same world: cubes
// dropped on the ground, 600 frames of 1/60 s. "Drop" times the 600 frames from the drop on
// (settling, then rest); "Rest" lets them settle for 600 frames first and times the next 600.
// Bullet alone keeps its defaults, among them every body's bounds refreshed and every dynamic
// body predicted at every step (ours does both for the awake ones only).
// A third variant files contacts the straightforward way (a std::map of std::vectors, emptied
// every step) for comparison.
//
// Times on a shared machine drift with whatever ran before in the process: compare cases each
// run in a process of its own (one --benchmark_filter per run).
//
// Instruction counts of the measured frames only (repeatable where times are not):
//   valgrind --tool=callgrind --toggle-collect='*timedFrames*' build/brimvale-bench-physics
//       --benchmark_filter='^RestWithCollector/1000/'   (one command line)
#include "world/world_internal.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <map>

namespace {

constexpr int kFrames = 600;
constexpr double kFrameSeconds = 1.0 / 60.0;

std::map<const btCollisionObject*, std::vector<btPersistentManifold*>> mapManifolds;
std::map<const btCollisionObject*, std::vector<btManifoldPoint*>> mapPoints;

void collectIntoMaps(btDynamicsWorld* world, btScalar) {
    mapManifolds.clear();
    mapPoints.clear();
    btDispatcher* dispatcher = world->getDispatcher();
    for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        mapManifolds[m->getBody0()].push_back(m);
        mapManifolds[m->getBody1()].push_back(m);
        auto& a = mapPoints[m->getBody0()];
        auto& b = mapPoints[m->getBody1()];
        for (int j = 0; j < m->getNumContacts(); ++j) {
            a.push_back(&m->getContactPoint(j));
            b.push_back(&m->getContactPoint(j));
        }
    }
}

enum class Collector { Ours, None, Map };

// A fresh world with count cubes in layers of up to 30 x 30, 0.8 m apart, above the ground.
void buildWorld(int64_t count, Collector collector) {
    world::destroyPhysics();
    world::initPhysics();
    for (int64_t i = 0; i < count; ++i) {
        const int64_t layer = i / 900, inLayer = i % 900;
        const float x = static_cast<float>(inLayer % 30) * 0.8f - 12.0f;
        const float z = static_cast<float>(inLayer / 30) * 0.8f - 12.0f;
        world::spawnBuiltinObject(L"cube", x, 0.5f + static_cast<float>(layer) * 0.8f, z);
    }
    if (collector == Collector::None) {
        world::dynamicsWorld->setInternalTickCallback(nullptr);
        world::dynamicsWorld->setForceUpdateAllAabbs(true);
        static_cast<world::SteppedWorld*>(world::dynamicsWorld)->predictSleepingBodies = true;
    }
    if (collector == Collector::Map) world::dynamicsWorld->setInternalTickCallback(collectIntoMaps);
}

void runFrames(int frames) {
    for (int i = 0; i < frames; ++i) world::stepPhysics(kFrameSeconds);
}

// The measured frames, by name for callgrind's --toggle-collect. Returns the process CPU time
// they took in microseconds (steadier than wall time on a shared machine).
[[gnu::noinline]] double timedFrames(int frames) {
    timespec start{}, end{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    runFrames(frames);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    return static_cast<double>(end.tv_sec - start.tv_sec) * 1e6 +
           static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-3;
}

void report(benchmark::State& state, double microseconds) {
    state.counters["us_per_frame"] = microseconds / static_cast<double>(kFrames * state.iterations());
    state.counters["manifolds"] = world::dynamicsWorld->getDispatcher()->getNumManifolds();
    state.counters["sleeping"] = [] {
        int n = 0;
        for (const world::WorldObject* o : world::worldObjects) n += o->body->getActivationState() == ISLAND_SLEEPING;
        return n;
    }();
}

void drop(benchmark::State& state, Collector collector) {
    double microseconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        buildWorld(state.range(0), collector);
        state.ResumeTiming();
        microseconds += timedFrames(kFrames);
    }
    report(state, microseconds);
}

void rest(benchmark::State& state, Collector collector) {
    double microseconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        buildWorld(state.range(0), collector);
        runFrames(kFrames);
        state.ResumeTiming();
        microseconds += timedFrames(kFrames);
    }
    report(state, microseconds);
}

void DropWithCollector(benchmark::State& state) { drop(state, Collector::Ours); }
void DropBulletAlone(benchmark::State& state) { drop(state, Collector::None); }
void DropWithMapCollector(benchmark::State& state) { drop(state, Collector::Map); }
void RestWithCollector(benchmark::State& state) { rest(state, Collector::Ours); }
void RestBulletAlone(benchmark::State& state) { rest(state, Collector::None); }
void RestWithMapCollector(benchmark::State& state) { rest(state, Collector::Map); }

#define SIZES Arg(10)->Arg(100)->Arg(1000)->Arg(2000)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1)
BENCHMARK(DropWithCollector)->SIZES;
BENCHMARK(DropBulletAlone)->SIZES;
BENCHMARK(DropWithMapCollector)->SIZES;
BENCHMARK(RestWithCollector)->SIZES;
BENCHMARK(RestBulletAlone)->SIZES;
BENCHMARK(RestWithMapCollector)->SIZES;

}  // namespace

BENCHMARK_MAIN();
