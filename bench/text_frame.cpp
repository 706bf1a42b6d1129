// A steady-state frame with text on screen: the developer console's lines and run measuring, an
// overlay whose numbers change every frame, and the pause title, on the offscreen device at
// 1280 x 720. Every heap allocation through operator new is counted: after the first frames a
// frame must allocate nothing ("allocsPerFrame" 0).
//
// BM_ConsoleFrame: the developer console open with 20 output lines that fill the panel's width,
// each in three colours, and an input line of 150 characters, drawn by drawConsole; "cpuMsPerFrame"
// is the process CPU time of one such frame (the console's drawing, measuring and the text draw).
#include "allocation_counter.h"
#include "bench_device.h"
#include "console/console.h"
#include "core/console_output.h"
#include "core/log.h"
#include "graphics/graphics.h"
#include "platform/platform.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>

namespace {

using bench::kHeight;
using bench::kWidth;

bool startDevice() {
    static int state = 0;
    if (state != 0) return state > 0;
    state = -1;
    using namespace graphics;
    if (!bench::startDevice(L"Brimvale text benchmark", enumerateHardware, initDirect3D, loadShaders, loadFonts,
                            loadStartingGraphics))
        return false;
    state = 1;
    return true;
}

const wchar_t* const kConsoleLines[] = {
    L"Loading shaders... done!",
    L"Loading fonts... done!",
    L"Initializing physics... done!",
    L"> spawn box",
    L"Spawned object 14 (box) at 0.00, 5.00, 0.00",
    L"> help",
    L"Commands: spawn, give, remove, help, load, loadmap, connect, save, exit, quit, cls",
    L"Unknown command: jump",
    L"Entering main loop...",
    L"GPU: llvmpipe (LLVM, 256 bits)",
};

void drawFrame(uint64_t frame) {
    using namespace graphics;
    const float clear[4] = {0.0f, 0.2f, 0.4f, 0.0f};
    gpu::clearRenderTarget(renderTargetView, clear);
    gpu::clearDepth(depthStencilView, 1.0f);
    beginTextFrame(consolasFont);
    beginTextFrame(arialFont);

    // Console: prompt, input characters, output lines split into two runs each.
    drawText(consolasFont, L">", 12, 20, 400, 0xBBFFFFFFu, 0);
    const wchar_t input[] = L"spawn sphere";
    for (int i = 0; input[i]; ++i) {
        const wchar_t character[2] = {input[i], 0};
        drawText(consolasFont, character, 12, 28.0f + 7.0f * i, 400, 0xFFFFFFFFu, 0);
    }
    float y = 375;
    for (const wchar_t* line : kConsoleLines) {
        const std::wstring_view text(line);
        const std::wstring_view first = text.substr(0, text.size() / 2), second = text.substr(text.size() / 2);
        const float width = measureText(consolasFont, first, 12);
        drawText(consolasFont, first, 12, 20, y, 0xFF00FF00u, 0);
        drawText(consolasFont, second, 12, 20 + width, y, 0xFFFFFFFFu, 0);
        y -= 20;
    }

    // Overlay numbers that change every frame.
    wchar_t number[64];
    std::swprintf(number, 64, L"%.3f", double(frame) * 0.731);
    drawText(consolasFont, number, 10, 900, 180, 0xFFFFFFFFu, 0);
    std::swprintf(number, 64, L"FPS: %llu", static_cast<unsigned long long>(frame % 997));
    drawText(consolasFont, number, 10, 960, 210, 0xFFFFFFFFu, 0);

    drawText(arialFont, L"GAME PAUSED", 30, kWidth / 2.0f, 200, 0xFFFFFFFFu, kTextCentred);

    flushText(consolasFont);
    flushText(arialFont);
    gpu::present(0);
}

void BM_TextFrame(benchmark::State& state) {
    if (!startDevice()) {
        state.SkipWithError("no OpenGL 3.3 core context");
        return;
    }
    uint64_t frame = 0;
    // The first frames build layouts and rasterise glyphs; every digit has been seen after these.
    for (; frame < 60; ++frame) drawFrame(frame);

    uint64_t steadyAllocations = 0, frames = 0;
    for (auto _ : state) {
        const uint64_t before = bench::allocations.load(std::memory_order_relaxed);
        drawFrame(frame++);
        steadyAllocations += bench::allocations.load(std::memory_order_relaxed) - before;
        ++frames;
    }
    state.counters["allocsPerFrame"] = frames ? double(steadyAllocations) / double(frames) : 0.0;
    state.counters["layoutsShaped"] = double(gpu::fontCounters.layoutsShaped);
    if (steadyAllocations != 0) state.SkipWithError("a steady-state frame allocated");
}
BENCHMARK(BM_TextFrame)->Unit(benchmark::kMillisecond);

void fillConsole() {
    core::consoleOutput = core::ConsoleOutput{};
    for (int i = 0; i < 20; ++i) {
        core::consolePrint(core::LogEcho, L">> spawn cube " + std::to_wstring(i % 10) + L" ");
        core::consolePrint(core::LogSuccess, std::wstring(80, static_cast<wchar_t>(L'a' + i)));
        core::consolePrint(core::LogWarning, std::wstring(78, static_cast<wchar_t>(L'A' + i)) + L"\n");
    }
    console::devConsole = console::DevConsole{};
    console::devConsole.consoleOpen = true;
    console::devConsole.openness = 1.0f;
    console::devConsole.inputLine = std::wstring(150, L'x');
    console::devConsole.caretPosition = 75;
}

void drawConsoleFrame() {
    using namespace graphics;
    const float clear[4] = {0.0f, 0.2f, 0.4f, 0.0f};
    gpu::clearRenderTarget(renderTargetView, clear);
    gpu::clearDepth(depthStencilView, 1.0f);
    beginTextFrame(consolasFont);
    console::drawConsole(1.0 / 60.0);
    flushText(consolasFont);
    gpu::present(0);
}

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

void BM_ConsoleFrame(benchmark::State& state) {
    if (!startDevice()) {
        state.SkipWithError("no OpenGL 3.3 core context");
        return;
    }
    fillConsole();
    // The first frames shape the layouts; the caret blinks through both phases in them.
    for (int frame = 0; frame < 120; ++frame) drawConsoleFrame();

    uint64_t steadyAllocations = 0, frames = 0;
    double cpuMs = 0;
    for (auto _ : state) {
        const uint64_t before = bench::allocations.load(std::memory_order_relaxed);
        const double start = processCpuMs();
        drawConsoleFrame();
        cpuMs += processCpuMs() - start;
        steadyAllocations += bench::allocations.load(std::memory_order_relaxed) - before;
        ++frames;
    }
    state.counters["allocsPerFrame"] = frames ? double(steadyAllocations) / double(frames) : 0.0;
    state.counters["cpuMsPerFrame"] = frames ? cpuMs / double(frames) : 0.0;
    state.counters["lines"] = double(core::consoleOutput.outputLines.size());
    if (steadyAllocations != 0) state.SkipWithError("a steady-state frame allocated");
}
BENCHMARK(BM_ConsoleFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
