// The debug overlay pages in a steady-state frame at 1280 x 720 on the offscreen device: the
// statistics panel (page 0) and the input pictures (page 1), drawn the way the frame driver draws
// them, with the timer and CPU monitor ticking so the panel's texts change every frame.
// "overlayUs" is the main thread's time inside the overlay alone; the benchmark's time is the
// whole frame (clear, overlay, text, present). Every heap allocation through operator new is
// counted: after the first frames a frame must allocate nothing ("allocsPerFrame" 0).
#include "allocation_counter.h"
#include "bench_device.h"
#include "core/game_state.h"
#include "core/settings.h"
#include "core/timing.h"
#include "frame/frame.h"
#include "graphics/graphics.h"
#include "platform/platform.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

bool startDevice() {
    static int state = 0;
    if (state != 0) return state > 0;
    state = -1;
    using namespace graphics;
    if (!bench::startDevice(L"Brimvale overlay benchmark", enumerateHardware, initDirect3D, loadShaders, loadFonts,
                            loadStartingGraphics))
        return false;
    core::settings.debug = true;
    core::resetCpuHistory();
    state = 1;
    return true;
}

// One frame; returns the microseconds spent in the overlay.
double drawFrame() {
    using namespace graphics;
    core::tickTimer(core::kSlotFrame);
    core::sampleCpuUsage();
    const float clear[4] = {0.0f, 0.2f, 0.4f, 0.0f};
    gpu::clearRenderTarget(renderTargetView, clear);
    gpu::clearDepth(depthStencilView, 1.0f);
    beginTextFrame(consolasFont);
    beginTextFrame(arialFont);
    const auto start = std::chrono::steady_clock::now();
    frame::renderDebugScene();
    const auto end = std::chrono::steady_clock::now();
    flushText(consolasFont);
    flushText(arialFont);
    gpu::present(0);
    return std::chrono::duration<double, std::micro>(end - start).count();
}

void BM_OverlayPage(benchmark::State& state) {
    if (!startDevice()) {
        state.SkipWithError("no OpenGL 3.3 core context");
        return;
    }
    core::debugToggles = {.showDebugOverlay = true, .debugOverlayPage = int32_t(state.range(0))};
    // The first frames build layouts and rasterise glyphs.
    for (int i = 0; i < 120; ++i) drawFrame();

    uint64_t steadyAllocations = 0, frames = 0, drawsBefore = gpu::counters.draws;
    double overlayUs = 0;
    for (auto _ : state) {
        const uint64_t before = bench::allocations.load(std::memory_order_relaxed);
        overlayUs += drawFrame();
        steadyAllocations += bench::allocations.load(std::memory_order_relaxed) - before;
        ++frames;
    }
    const double n = frames ? double(frames) : 1.0;
    state.counters["overlayUs"] = overlayUs / n;
    state.counters["drawsPerFrame"] = double(gpu::counters.draws - drawsBefore) / n;
    state.counters["allocsPerFrame"] = double(steadyAllocations) / n;
    if (steadyAllocations != 0) state.SkipWithError("a steady-state frame allocated");
}
BENCHMARK(BM_OverlayPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
