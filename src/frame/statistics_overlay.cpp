// The statistics panel: world object count, frame rate, a bar of the frames counted this second,
// the CPU and frame-time graphs, a CPU bar, memory figures and the pump's three message flags.
// Shapes and segments join the primitives' batches; the texts go through the font's layout cache like any other.
#include "frame/overlays.h"

#include "core/game_state.h"
#include "core/status.h"
#include "core/timing.h"
#include "world/world.h"

#include <cmath>
#include <cstdarg>

namespace frame {

platform::ProcessMemory processMemory;

namespace {

using core::Color;

constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kFrameCyan{0, 0.73f, 0.73f, 1};
constexpr Color kBackground{0, 0, 0, 0.2f};
constexpr Color kCpuPink{1, 0.06f, 0.6f, 1};
constexpr uint32_t kTextColour = 0xFFFFFFFFu;
constexpr float kTextSize = 10.0f;

// Pixels per frame on the frame-count bar: 255 frames fill its 200 pixels.
constexpr double kPixelsPerFrame = 0.7843;
// Where 10, 30, 60, 100 and 200 frames fall on the bar.
constexpr float kFrameTicks[5] = {-252.157f, -236.471f, -212.942f, -181.57f, -103.14f};

// One segment of a graph, in screen pixels (y down), into the bound program.
void drawGraphSegment(float x1, float y1, float x2, float y2, const Color& colour1, const Color& colour2) {
    graphics::drawLine(core::identityWorld, core::screenViewMatrix, core::screenProjectionMatrix, {x1, -y1, 0},
                       {x2, -y2, 0}, colour1, colour2, kWhite);
}

// Red through green up to 255 frames, then on towards blue at full length.
void drawFrameCountBar(float ax, float ay, int32_t n) {
    using namespace graphics;
    drawScreenRect(200, 10, ax - 260, ay - 174, kBackground, kWhite);
    Color colour;
    double end;
    if (n < 256) {
        colour = {float(255 - n) / 255.0f, float(n) / 255.0f, 0, 1};
        end = double(n) * kPixelsPerFrame - 260.0;
    } else {
        colour = {0, float(510 - n) / 255.0f, float(n - 255) / 255.0f, 1};
        end = 200.7808 - 260.0;
    }
    const float endX = float(std::trunc(double(ax) + end));
    drawScreenLine(10, ax - 260, ay - 179, endX, ay - 179, colour, colour, kWhite);
    drawScreenRectOutline(200, 10, ax - 260, ay - 174, 1, kFrameCyan, kWhite);
    for (float x : kFrameTicks) drawScreenLine(1, ax + x, ay - 174, ax + x, ay - 184, kFrameCyan, kFrameCyan, kWhite);
}

// Values against the graph's base line 110 pixels above the anchor, 0.5 pixels per unit.
template <typename History, typename PointX, typename ColourOf>
void drawGraph(float ax, float ay, const History& history, PointX pointX, ColourOf colourOf) {
    for (size_t i = 1; i < history.size(); ++i) {
        const float v0 = float(history[i - 1]), v1 = float(history[i]);
        drawGraphSegment(ax + pointX(i - 1), ay - 110 - 0.5f * v0, ax + pointX(i), ay - 110 - 0.5f * v1, colourOf(v0),
                         colourOf(v1));
    }
}

void drawGraphs(float ax, float ay) {
    using namespace graphics;
    const core::CpuMonitor& cpu = core::cpuMonitor;
    drawScreenRect(200, 54, ax - 260, ay - 108, kBackground, kWhite);
    // The history never holds more than its capacity, so a capacity below 2 draws no segment.
    const float cpuStep = cpu.historyCapacity > 1 ? 200.0f / float(cpu.historyCapacity - 1) : 0.0f;
    drawGraph(
        ax, ay, cpu.usageHistory, [cpuStep](size_t k) { return -260.0f + float(k) * cpuStep; },
        [](float) { return kCpuPink; });
    drawGraph(
        ax, ay, core::frameTimer.frameTimes,
        [](size_t k) { return float(-260.0 + 2.0 * double(k) * 1.0101009607315063); },
        [](float ms) {
            return Color{ms / 100.0f, (100.0f - ms) / 100.0f, 0, 1};
        });
    drawScreenRectOutline(200, 54, ax - 260, ay - 108, 1, kFrameCyan, kWhite);
}

// At 0 % the bar still shows a 2-pixel stub.
void drawCpuBar(float ax, float ay, int16_t usage) {
    using namespace graphics;
    drawScreenRect(200, 10, ax - 260, ay - 83, kBackground, kWhite);
    drawScreenLine(10, ax - 260, ay - 88, ax + float(usage) * 1.945f - 258, ay - 88, kCpuPink, kCpuPink, kWhite);
    drawScreenRectOutline(200, 10, ax - 260, ay - 83, 1, kFrameCyan, kWhite);
}

// Any message, raw input, key-down: black, or red, green and blue (drawn with alpha 2) when seen.
void drawMessageFlags(float ax, float ay) {
    const core::FrameMessageFlags& f = core::frameMessages;
    const float lit[3] = {f.messageSeen ? 1.0f : 0.0f, f.rawInputSeen ? 1.0f : 0.0f, f.keyDownSeen ? 1.0f : 0.0f};
    for (int i = 0; i < 3; ++i) {
        const Color colour{i == 0 ? lit[0] : 0, i == 1 ? lit[1] : 0, i == 2 ? lit[2] : 0, 1 + lit[i]};
        graphics::drawScreenRect(10, 10, ax - 220 + 15.0f * float(i), ay - 23, colour, kWhite);
    }
}

void drawLine(float x, float y, const wchar_t* format, ...) {
    wchar_t text[64];
    va_list args;
    va_start(args, format);
    core::formatTextV(text, 64, format, args);
    va_end(args);
    graphics::drawText(graphics::consolasFont, text, kTextSize, x, y, kTextColour, 0);
}

}  // namespace

void refreshProcessMemory(ProcessMemoryQuery query) {
    platform::ProcessMemory reading = processMemory;
    if (query && query(reading)) processMemory = reading;
}

void drawStatisticsOverlay(float ax, float ay) {
    const int16_t usage = core::cpuMonitor.displayUsage;
    const int32_t n = core::frameTimer.framesThisSecond;
    refreshProcessMemory();
    const double workingSet = double(processMemory.workingSet);
    const double totalMemory = double(graphics::totalPhysicalMemory);
    const double workingSetMiB = workingSet / 1048576.0;
    const double totalGiB = totalMemory / 1073741824.0;
    // Unknown total memory shows 0 % rather than an infinite share.
    const double ramPercent = totalMemory > 0 ? workingSet / totalMemory * 100.0 : 0.0;

    drawFrameCountBar(ax, ay, n);
    drawGraphs(ax, ay);
    drawCpuBar(ax, ay, usage);
    drawMessageFlags(ax, ay);

    // Texts from the same corner in text coordinates (top-left origin), where it is (2 ax, 2 ay).
    const float tx = 2 * ax, ty = 2 * ay;
    drawLine(tx - 260, ty - 214, L"Total entities: %i", int(world::worldObjectCount()));
    drawLine(tx - 260, ty - 200, L"FPS: %.2f (%i)", double(core::frameTimer.fps), n);
    drawLine(tx - 125, ty - 200, L"Max: %.2f", double(core::frameTimer.maxFps));
    drawLine(tx - 260, ty - 78, L"CPU usage: %d%%", int(usage));
    drawLine(tx - 260, ty - 64, L"RAM usage: %.2f%%", ramPercent);
    drawLine(tx - 260, ty - 50, L"Alloc.: %.3f MB / %.3f GB", workingSetMiB, totalGiB);
    drawLine(tx - 260, ty - 33, L"M/I/K:");
}

}  // namespace frame
