// The player controller's update (updatePlayer: support search, riding, movement, jump) on the
// test course, with ground handling off and on: the player walks up the 20 cm stair flight and
// off its far end, again and again (2.5 s each), so that the on case steps, snaps and lands.
// Each iteration is one frame; only updatePlayer is timed (manual time), the platforms and the
// physics step run around it untimed. "Frame" cases time the whole frame instead.
#include "core/paths.h"
#include "core/settings.h"
#include "world/map.h"
#include "world/world_internal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kLapFrames = 150;

bool buildCourse(benchmark::State& state, bool groundHandling) {
    core::resolveModulePaths();
    world::destroyPhysics();
    world::initPhysics();
    world::MapData map;
    std::string error;
    if (!world::readMapFile(L"course", map, error) || !world::loadMap(map, true, error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    world::attachCamera(world::playerObject, 0.0f, 0.26f, 0.0f, true);
    core::settings.groundHandling = groundHandling;
    world::camera.heading = 0.0f;
    return true;
}

void startLap() {
    btRigidBody& body = *world::playerObject->body;
    btTransform t;
    t.setIdentity();
    t.setOrigin(btVector3(5.3f, 0.3f, 0.0f));
    body.setWorldTransform(t);
    body.setInterpolationWorldTransform(t);
    world::playerObject->motionState->setWorldTransform(t);
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
    world::playerCharacter.moveState = world::Grounded;
    world::playerGround = world::PlayerGround{};
}

void run(benchmark::State& state, bool groundHandling, bool wholeFrame) {
    if (!buildCourse(state, groundHandling)) return;
    const world::MoveInput left{.left = true};
    int64_t frame = 0;
    float top = 0;  // the highest the player's feet got, m: 1.2 when it climbed the flight
    for (auto _ : state) {
        if (frame++ % kLapFrames == 0) startLap();
        const auto start = std::chrono::steady_clock::now();
        if (wholeFrame) world::updatePlatforms(kFrameSeconds);
        world::updatePlayer(kFrameSeconds, left);
        auto end = std::chrono::steady_clock::now();
        if (!wholeFrame) {
            state.SetIterationTime(std::chrono::duration<double>(end - start).count());
            world::updatePlatforms(kFrameSeconds);
        }
        world::stepPhysics(kFrameSeconds);
        top = std::max(top, world::playerObject->body->getWorldTransform().getOrigin().y() - 0.3f);
        if (wholeFrame) {
            end = std::chrono::steady_clock::now();
            state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        }
    }
    state.counters["top_m"] = top;
    core::settings.groundHandling = false;
    world::destroyPhysics();
}

void PlayerUpdateDesign(benchmark::State& state) { run(state, false, false); }
void PlayerUpdateGroundHandling(benchmark::State& state) { run(state, true, false); }
void PlayerFrameDesign(benchmark::State& state) { run(state, false, true); }
void PlayerFrameGroundHandling(benchmark::State& state) { run(state, true, true); }

BENCHMARK(PlayerUpdateDesign)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PlayerUpdateGroundHandling)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PlayerFrameDesign)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PlayerFrameGroundHandling)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
