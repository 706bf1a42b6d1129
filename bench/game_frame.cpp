// A steady-state frame of the playable game at 1280 x 720 on the offscreen device: the level
// with its moving platforms and boxes, the character with its skeleton overlay, the player
// update, the physics step and the camera, through the same frame calls the main loop makes,
// on a virtual clock of 1/60 s per frame. Every heap allocation through operator new is counted:
// after the first frames a frame must allocate nothing ("allocsPerFrame" 0). "drawsPerFrame" is
// the frame's draw calls. BM_GameFrameEverythingOn is the same frame with every developer tool
// on at once: the console open with output, the statistics overlay and the physics debug view.
// BM_GameFrameEverythingOnProfiled is that frame profiled as the main loop profiles it (phase
// marks, the last second's summary shown on the statistics page, the passes' GPU timestamps), to
// be set beside it: the cost of the timing work. The Skinned cases are the same with the skinned character
// (SkinnedCharacter=1); scripts/bench sets each beside its unskinned twin, and the skinned 67-bone test
// humanoid's frame beside the wolf's unskinned one. Two more benchmarks time the player update
// alone (with its copy of the contacts) while the player walks on the ground, and the character's animation step alone.
#include "allocation_counter.h"
#include "bench_device.h"
#include "console/console.h"
#include "core/console_output.h"
#include "core/game_state.h"
#include "core/log.h"
#include "core/profile.h"
#include "core/settings.h"
#include "core/timing.h"
#include "frame/frame.h"
#include "graphics/gpu/gpu.h"
#include "graphics/graphics.h"
#include "model/model.h"
#include "platform/platform.h"
#include "world/world_internal.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;

// skinned: the case draws and animates the skinned character (the skin is built either way).
// humanoid: the process starts with the 67-bone two-mesh test character and its two clip files
// in place of the wolf; a process runs one character only.
bool startGame(bool skinned = false, bool humanoid = false) {
    static int state = 0;
    static bool startedHumanoid = false;
    if (state == 0) {
        state = -1;
        using namespace graphics;
        if (!bench::startDevice(L"Brimvale game benchmark", enumerateHardware, initDirect3D, loadShaders, loadFonts,
                                loadStartingGraphics, world::initPhysics, model::loadStartingFiles) ||
            failed(loadSkinnedShader()))
            return false;
        platform::useVirtualClock(1000.0);
        core::settings.skinnedCharacter = true;
        startedHumanoid = humanoid;
        const std::wstring base = core::baseFolder;
        if (humanoid) {
            // Models/ of the test characters, for the scene start only.
            core::baseFolder = platform::fromUtf8(BRIMVALE_SOURCE_DIR "/tests/fixtures/characters");
            core::settings.model = L"hero.fbx";
            core::settings.animationFiles = L"anim_idle.fbx, anim_walk.fbx";
        }
        world::startScene();
        core::baseFolder = base;
        if (model::playerModel.mesh.positions.empty() || model::playerModel.skin.vertices.empty()) return false;
        core::gameState = core::Running;
        state = 1;
    }
    core::settings.skinnedCharacter = skinned;
    return state > 0 && humanoid == startedHumanoid;
}

// Whether frame() profiles as the main loop does; without, the phase marks find no frame begun.
bool profiled = false;

// One frame as the main loop runs it, without the message pump. The frame number is the game's
// own, as the GPU timestamps carry it back to their frame.
void frame() {
    platform::advanceVirtualClock(kFrameMs);
    ++core::frameNumber;
    if (profiled) core::beginFrameProfile(core::frameNumber);
    frame::updateFrame();
    frame::drawWorldPass();
    frame::drawMarkerPass();
    frame::drawPauseScreen();
    frame::renderFrame();
    if (profiled) core::endFrameProfile();
}

// A timed frame, kept out of line so that callgrind can count it alone
// (--toggle-collect='*timedFrame*'): scripts/bench's instruction rows.
[[gnu::noinline]] void timedFrame() { frame(); }

// Frames until boxes have landed and contact lists and text layouts have reached their sizes,
// then the timed frames with their allocations and draw calls.
void steadyFrames(benchmark::State& state) {
    for (int i = 0; i < 600; ++i) frame();

    uint64_t steadyAllocations = 0, frames = 0, draws = 0;
    for (auto _ : state) {
        const uint64_t before = bench::allocations.load(std::memory_order_relaxed);
        timedFrame();
        steadyAllocations += bench::allocations.load(std::memory_order_relaxed) - before;
        draws += graphics::drawCallsThisFrame();
        ++frames;
    }
    state.counters["allocsPerFrame"] = frames ? double(steadyAllocations) / double(frames) : 0.0;
    state.counters["drawsPerFrame"] = frames ? double(draws) / double(frames) : 0.0;
    state.counters["bones"] = double(model::playerModel.animation.bones.size());
    state.counters["allocs"] = double(steadyAllocations);
    if (steadyAllocations != 0) {
        static std::string message;
        message = std::to_string(steadyAllocations) + " allocations in " + std::to_string(frames) + " steady frames";
        state.SkipWithError(message.c_str());
    }
}

void BM_GameFrame(benchmark::State& state) {
    if (!startGame()) {
        state.SkipWithError("no OpenGL 3.3 core context or no character model");
        return;
    }
    steadyFrames(state);
}
BENCHMARK(BM_GameFrame)->Unit(benchmark::kMillisecond);

// The same scene with the skinned character walking its clips (no skeleton overlay).
void BM_SkinnedGameFrame(benchmark::State& state) {
    if (!startGame(true)) {
        state.SkipWithError("no OpenGL 3.3 core context or no character model");
        return;
    }
    steadyFrames(state);
}
BENCHMARK(BM_SkinnedGameFrame)->Unit(benchmark::kMillisecond);

// The same with the humanoid test character (67 bones, two skinned meshes) standing in its idle
// clip; set beside BM_GameFrame, the wolf unskinned. Needs a process of its own, as scripts/bench runs every case.
void BM_HumanoidSkinnedGameFrame(benchmark::State& state) {
    if (!startGame(true, true)) {
        state.SkipWithError("no OpenGL 3.3 core context, no humanoid, or the process started with the wolf");
        return;
    }
    steadyFrames(state);
}
BENCHMARK(BM_HumanoidSkinnedGameFrame)->Unit(benchmark::kMillisecond);

void playerUpdate(benchmark::State& state, bool skinned) {
    if (!startGame(skinned)) {
        state.SkipWithError("no OpenGL 3.3 core context or no character model");
        return;
    }
    for (int i = 0; i < 60; ++i) frame();
    uint64_t steadyAllocations = 0;
    const world::MoveInput walk{.forward = true};
    for (auto _ : state) {
        const uint64_t before = bench::allocations.load(std::memory_order_relaxed);
        world::updatePlayer(kFrameMs / 1000.0, walk);
        steadyAllocations += bench::allocations.load(std::memory_order_relaxed) - before;
    }
    state.counters["allocs"] = double(steadyAllocations);
    if (steadyAllocations != 0) state.SkipWithError("the player update allocated");
}
void BM_PlayerUpdate(benchmark::State& state) { playerUpdate(state, false); }
BENCHMARK(BM_PlayerUpdate)->Unit(benchmark::kMicrosecond);
// The same with the skinned character's clip choice, blending and play rate.
void BM_SkinnedPlayerUpdate(benchmark::State& state) { playerUpdate(state, true); }
BENCHMARK(BM_SkinnedPlayerUpdate)->Unit(benchmark::kMicrosecond);

// The character's animation step alone, the larger part of the player update: the rest is the
// controller's own work (input, contact copy, support, move).
void BM_CharacterAnimation(benchmark::State& state) {
    if (!startGame()) {
        state.SkipWithError("no OpenGL 3.3 core context or no character model");
        return;
    }
    for (auto _ : state) model::playerModel.animation.update(kFrameMs / 1000.0);
}
BENCHMARK(BM_CharacterAnimation)->Unit(benchmark::kMicrosecond);

// The skinned character's step at its dearest: two clips blended on every frame (a fade that never
// ends), then the bone palette.
void BM_SkinnedCharacterAnimation(benchmark::State& state) {
    if (!startGame(true)) {
        state.SkipWithError("no OpenGL 3.3 core context or no character model");
        return;
    }
    model::Model& m = model::playerModel;
    const unsigned int walk = model::findClip(m.animation, "Walk", 1), run = model::findClip(m.animation, "Run", 2);
    m.animation.crossFade(walk, 0.2);
    m.animation.updateBlended(kFrameMs / 1000.0, 2.0, true);
    m.animation.crossFade(run, 1e9);
    uint64_t steadyAllocations = 0;
    for (auto _ : state) {
        const uint64_t before = bench::allocations.load(std::memory_order_relaxed);
        m.animation.updateBlended(kFrameMs / 1000.0, 2.0, true);
        model::computeSkinPalette(m.skin, m.animation);
        steadyAllocations += bench::allocations.load(std::memory_order_relaxed) - before;
    }
    state.counters["blending"] = m.animation.fadeClip >= 0 ? 1 : 0;
    state.counters["allocs"] = double(steadyAllocations);
    if (steadyAllocations != 0) state.SkipWithError("the skinned animation step allocated");
}
BENCHMARK(BM_SkinnedCharacterAnimation)->Unit(benchmark::kMicrosecond);

// Whether one of the last frames got its GPU times back: without them the profiled frame is not
// the main loop's (nothing reaches the page's GPU column).
bool gpuTimesCameBack() {
    for (uint64_t back = 1; back < gpu::kTimestampSets && back < core::frameNumber; ++back)
        if (const core::FrameProfile* f = core::frameProfile(core::frameNumber - back))
            if (f->gpuMs[size_t(core::Phase::WorldPass)] >= 0) return true;
    return false;
}

void everythingOn(benchmark::State& state, bool skinned, bool profile = false) {
    if (!startGame(skinned)) {
        state.SkipWithError("no OpenGL 3.3 core context or no character model");
        return;
    }
    core::settings.debug = true;
    console::devConsole.consoleEnabled = true;
    console::devConsole.consoleOpen = true;
    console::devConsole.inputLine = L"spawn cube 10";
    for (int i = 0; i < 30; ++i)
        core::consolePrint(core::LogSuccess,
                           L"Spawned object " + std::to_wstring(i) + L" (cube) at 0.00, 5.00, 0.00\n");
    core::debugToggles = {.showDebugOverlay = true, .physicsDebugView = true};
    profiled = profile;
    steadyFrames(state);
    profiled = false;
    if (profile && !state.error_occurred() && !gpuTimesCameBack())
        state.SkipWithError("no GPU times came back to the profiled frames");
    // Later cases in the same process see the plain game again.
    core::settings.debug = false;
    console::devConsole = console::DevConsole{};
    core::debugToggles = {};
}
void BM_GameFrameEverythingOn(benchmark::State& state) { everythingOn(state, false); }
BENCHMARK(BM_GameFrameEverythingOn)->Unit(benchmark::kMillisecond);
void BM_GameFrameEverythingOnProfiled(benchmark::State& state) { everythingOn(state, false, true); }
BENCHMARK(BM_GameFrameEverythingOnProfiled)->Unit(benchmark::kMillisecond);
void BM_SkinnedGameFrameEverythingOn(benchmark::State& state) { everythingOn(state, true); }

// The profiler's own work for one frame alone, as the frame's share of it is too small to see
// between two whole frames on a shared machine: the frame's start, its fourteen marks and its end
// with the history, the summary and its percentiles.
void BM_ProfilerPerFrame(benchmark::State& state) {
    uint64_t steadyAllocations = 0, n = 1'000'000;
    for (auto _ : state) {
        const uint64_t before = bench::allocations.load(std::memory_order_relaxed);
        core::beginFrameProfile(++n);
        for (size_t p = 0; p < core::kPhaseCount; ++p) core::markPhase(static_cast<core::Phase>(p));
        core::endFrameProfile();
        steadyAllocations += bench::allocations.load(std::memory_order_relaxed) - before;
    }
    state.counters["allocs"] = double(steadyAllocations);
    if (steadyAllocations != 0) state.SkipWithError("the profiler allocated");
}
BENCHMARK(BM_ProfilerPerFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkinnedGameFrameEverythingOn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
