// The player controller with ground handling off (the plain dynamic cylinder, "Plain") and on, on the
// test course: the player walks up the 20 cm stair flight and off its far end, again and again
// (2.5 s each), so that the on case steps, snaps and lands. Each iteration is one frame (manual
// time); the platforms and whatever is not timed run around the timed part.
//
// - Update: updatePlayer alone. The off case does its ground work inside Bullet (the cylinder's
//   contacts, the solver), the on case does its probes here, so this row alone is not fair.
// - Controller: the controller's whole cost, updatePlayer and the physics step, in a world of the
//   course's level geometry and the player only (the course's loose props taken out). Less the
//   Baseline, the same world stepped with the player's body out of it, that is the player's
//   share of a frame: its update and what its body costs the step. scripts/bench holds the ratio
//   of those shares, on against off, to at most 1.5.
// - Frame: the whole frame on the full course, props and all.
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

enum class Timed { Update, Controller, Baseline, Frame };

bool buildCourse(benchmark::State& state, bool groundHandling, bool levelOnly) {
    core::resolveModulePaths();
    world::destroyPhysics();
    world::initPhysics();
    world::MapData map;
    std::string error;
    if (!world::readMapFile(L"course", map, error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    if (levelOnly) std::erase_if(map.objects, [](const world::MapObject& o) { return o.kind == world::Dynamic; });
    if (!world::loadMap(map, true, error)) {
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

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void run(benchmark::State& state, bool groundHandling, Timed timed) {
    if (!buildCourse(state, groundHandling, timed == Timed::Controller || timed == Timed::Baseline)) return;
    btRigidBody* player = world::playerObject->body;
    if (timed == Timed::Baseline) world::dynamicsWorld->removeRigidBody(player);
    const world::MoveInput left{.left = true};
    int64_t frame = 0;
    float top = 0;  // the highest the player's feet got, m: 1.2 when it climbed the flight
    for (auto _ : state) {
        if (frame++ % kLapFrames == 0) startLap();
        if (timed != Timed::Frame) world::updatePlatforms(kFrameSeconds);
        const auto start = std::chrono::steady_clock::now();
        if (timed == Timed::Frame) world::updatePlatforms(kFrameSeconds);
        if (timed != Timed::Baseline) world::updatePlayer(kFrameSeconds, left);
        double seconds = since(start);
        world::stepPhysics(kFrameSeconds);
        if (timed != Timed::Update) seconds = since(start);
        state.SetIterationTime(seconds);
        top = std::max(top, player->getWorldTransform().getOrigin().y() - 0.3f);
    }
    if (timed == Timed::Baseline) world::dynamicsWorld->addRigidBody(player);
    state.counters["top_m"] = top;
    core::settings.groundHandling = false;
    world::destroyPhysics();
}

void PlayerUpdatePlain(benchmark::State& state) { run(state, false, Timed::Update); }
void PlayerUpdateGroundHandling(benchmark::State& state) { run(state, true, Timed::Update); }
void PlayerControllerPlain(benchmark::State& state) { run(state, false, Timed::Controller); }
void PlayerControllerGroundHandling(benchmark::State& state) { run(state, true, Timed::Controller); }
void PlayerControllerBaseline(benchmark::State& state) { run(state, false, Timed::Baseline); }
void PlayerFramePlain(benchmark::State& state) { run(state, false, Timed::Frame); }
void PlayerFrameGroundHandling(benchmark::State& state) { run(state, true, Timed::Frame); }

BENCHMARK(PlayerUpdatePlain)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PlayerUpdateGroundHandling)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PlayerControllerPlain)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PlayerControllerGroundHandling)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PlayerControllerBaseline)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PlayerFramePlain)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PlayerFrameGroundHandling)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
