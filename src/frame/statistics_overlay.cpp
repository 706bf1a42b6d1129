// The statistics panel: world object count, frame rate, a bar of the frames counted this second,
// the CPU and frame-time graphs, a CPU bar, memory figures and the pump's three message flags;
// beside them the frame time and the CPU and GPU milliseconds of each phase, with a legend, all on
// a translucent panel that shrinks with back buffers smaller than 1280 x 720.
// Shapes and segments join the primitives' batches; the texts go through the font's layout cache like any other.
#include "frame/overlays.h"

#include "core/game_state.h"
#include "core/profile.h"
#include "core/status.h"
#include "core/timing.h"
#include "world/world.h"

#include <algorithm>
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

// The panel's place and size: offsets from the bottom-right corner (ax, ay), in pixels at 1280 x
// 720 and above, scaled by s below.
struct Panel {
    float ax, ay, s;
    float x(float offset) const { return ax + s * offset; }
    float y(float offset) const { return ay + s * offset; }
};

// One segment of a graph, in screen pixels (y down), into the bound program.
void drawGraphSegment(float x1, float y1, float x2, float y2, const Color& colour1, const Color& colour2) {
    graphics::drawLine(core::identityWorld, core::screenViewMatrix, core::screenProjectionMatrix, {x1, -y1, 0},
                       {x2, -y2, 0}, colour1, colour2, kWhite);
}

// Red through green up to 255 frames, then on towards blue at full length.
void drawFrameCountBar(const Panel& p, int32_t n) {
    using namespace graphics;
    const float s = p.s;
    drawScreenRect(200 * s, 10 * s, p.x(-260), p.y(-174), kBackground, kWhite);
    Color colour;
    double end;
    if (n < 256) {
        colour = {float(255 - n) / 255.0f, float(n) / 255.0f, 0, 1};
        end = double(n) * kPixelsPerFrame - 260.0;
    } else {
        colour = {0, float(510 - n) / 255.0f, float(n - 255) / 255.0f, 1};
        end = 200.7808 - 260.0;
    }
    const float endX = float(std::trunc(double(p.ax) + double(s) * end));
    drawScreenLine(10 * s, p.x(-260), p.y(-179), endX, p.y(-179), colour, colour, kWhite);
    drawScreenRectOutline(200 * s, 10 * s, p.x(-260), p.y(-174), 1, kFrameCyan, kWhite);
    for (float x : kFrameTicks) drawScreenLine(1, p.x(x), p.y(-174), p.x(x), p.y(-184), kFrameCyan, kFrameCyan, kWhite);
}

// Values against the graph's base line 110 pixels above the anchor, 0.5 pixels per unit.
template <typename History, typename PointX, typename ColourOf>
void drawGraph(const Panel& p, const History& history, PointX pointX, ColourOf colourOf) {
    const float s = p.s;
    for (size_t i = 1; i < history.size(); ++i) {
        const float v0 = float(history[i - 1]), v1 = float(history[i]);
        drawGraphSegment(p.x(pointX(i - 1)), p.y(-110) - s * (0.5f * v0), p.x(pointX(i)), p.y(-110) - s * (0.5f * v1),
                         colourOf(v0), colourOf(v1));
    }
}

void drawGraphs(const Panel& p) {
    using namespace graphics;
    const core::CpuMonitor& cpu = core::cpuMonitor;
    const float s = p.s;
    drawScreenRect(200 * s, 54 * s, p.x(-260), p.y(-108), kBackground, kWhite);
    // The history never holds more than its capacity, so a capacity below 2 draws no segment.
    const float cpuStep = cpu.historyCapacity > 1 ? 200.0f / float(cpu.historyCapacity - 1) : 0.0f;
    drawGraph(
        p, cpu.usageHistory, [cpuStep](size_t k) { return -260.0f + float(k) * cpuStep; },
        [](float) { return kCpuPink; });
    drawGraph(
        p, core::frameTimer.frameTimes, [](size_t k) { return float(-260.0 + 2.0 * double(k) * 1.0101009607315063); },
        [](float ms) {
            return Color{ms / 100.0f, (100.0f - ms) / 100.0f, 0, 1};
        });
    drawScreenRectOutline(200 * s, 54 * s, p.x(-260), p.y(-108), 1, kFrameCyan, kWhite);
}

// At 0 % the bar still shows a 2-pixel stub.
void drawCpuBar(const Panel& p, int16_t usage) {
    using namespace graphics;
    const float s = p.s;
    drawScreenRect(200 * s, 10 * s, p.x(-260), p.y(-83), kBackground, kWhite);
    drawScreenLine(10 * s, p.x(-260), p.y(-88), p.ax + s * (float(usage) * 1.945f) - s * 258, p.y(-88), kCpuPink,
                   kCpuPink, kWhite);
    drawScreenRectOutline(200 * s, 10 * s, p.x(-260), p.y(-83), 1, kFrameCyan, kWhite);
}

// Any message, raw input, key-down: black, or red, green and blue (drawn with alpha 2) when seen.
void drawMessageFlags(const Panel& p) {
    const core::FrameMessageFlags& f = core::frameMessages;
    const float lit[3] = {f.messageSeen ? 1.0f : 0.0f, f.rawInputSeen ? 1.0f : 0.0f, f.keyDownSeen ? 1.0f : 0.0f};
    for (int i = 0; i < 3; ++i) {
        const Color colour{i == 0 ? lit[0] : 0, i == 1 ? lit[1] : 0, i == 2 ? lit[2] : 0, 1 + lit[i]};
        graphics::drawScreenRect(10 * p.s, 10 * p.s, p.x(-220 + 15.0f * float(i)), p.y(-23), colour, kWhite);
    }
}

// Texts from the same corner in text coordinates (top-left origin), where it is (2 ax, 2 ay).
void drawLine(const Panel& p, float x, float y, const wchar_t* format, ...) {
    wchar_t text[64];
    va_list args;
    va_start(args, format);
    core::formatTextV(text, 64, format, args);
    va_end(args);
    graphics::drawText(graphics::consolasFont, text, kTextSize * p.s, 2 * p.ax + p.s * x, 2 * p.ay + p.s * y,
                       kTextColour, 0);
}

// Behind both columns, so that the text reads over a bright scene.
constexpr Color kPanelShade{0, 0, 0, 0.45f};
// The timings column's left edge and the rows of its table.
constexpr float kTimingsLeft = -522;
constexpr float kRowStep = 12;

struct PhaseRow {
    const wchar_t* label;
    core::Phase first, last;  // the phases the row adds up
};
constexpr PhaseRow kPhaseRows[] = {
    {L"input, messages", core::Phase::InputAndMessages, core::Phase::InputAndMessages},
    {L"platforms", core::Phase::Platforms, core::Phase::Platforms},
    {L"player, animation", core::Phase::PlayerAndAnimation, core::Phase::PlayerAndAnimation},
    {L"physics, contacts", core::Phase::PhysicsStep, core::Phase::PhysicsStep},
    {L"camera", core::Phase::Camera, core::Phase::Camera},
    {L"clear, world pass", core::Phase::FrameStart, core::Phase::WorldPass},
    {L"marker, pause", core::Phase::MarkerAndPausePasses, core::Phase::MarkerAndPausePasses},
    {L"console", core::Phase::Console, core::Phase::Console},
    {L"physics view", core::Phase::PhysicsView, core::Phase::PhysicsView},
    {L"overlays", core::Phase::Overlays, core::Phase::Overlays},
    {L"text", core::Phase::Text, core::Phase::Text},
    {L"present", core::Phase::Present, core::Phase::FrameEnd},
};

// Frame time and the phases' CPU and GPU milliseconds over the last second, then the legend of
// the statistics column's abbreviations.
void drawTimings(const Panel& p) {
    const core::ProfileSummary& t = core::profileSummary;
    drawLine(p, kTimingsLeft, -214, L"Frame: %.2f ms median, %.2f p99", t.frameMsMedian, t.frameMsP99);
    drawLine(p, kTimingsLeft, -200, L"ms/frame, last second  CPU   GPU");
    float y = -186;
    for (const PhaseRow& row : kPhaseRows) {
        double cpu = 0, gpu = 0;
        bool measured = false;
        for (auto k = size_t(row.first); k <= size_t(row.last); ++k) {
            cpu += t.phaseMs[k];
            if (t.gpuMs[k] >= 0) gpu += t.gpuMs[k], measured = true;
        }
        if (measured) drawLine(p, kTimingsLeft, y, L"%-20s%6.2f%6.2f", row.label, cpu, gpu);
        else drawLine(p, kTimingsLeft, y, L"%-20s%6.2f     -", row.label, cpu);
        y += kRowStep;
    }
    drawLine(p, kTimingsLeft, -33, L"M/I/K: message, raw input, key-down");
    drawLine(p, kTimingsLeft, -21, L"Alloc.: working set / physical RAM");
}

}  // namespace

void refreshProcessMemory(ProcessMemoryQuery query) {
    platform::ProcessMemory reading = processMemory;
    if (query && query(reading)) processMemory = reading;
}

float statisticsScale(float ax, float ay) { return std::clamp(std::min(ax / 640.0f, ay / 360.0f), 0.4f, 1.0f); }

void drawStatisticsOverlay(float ax, float ay, float scale) {
    const int16_t usage = core::cpuMonitor.displayUsage;
    const int32_t n = core::frameTimer.framesThisSecond;
    refreshProcessMemory();
    const double workingSet = double(processMemory.workingSet);
    const double totalMemory = double(graphics::totalPhysicalMemory);
    const double workingSetMiB = workingSet / 1048576.0;
    const double totalGiB = totalMemory / 1073741824.0;
    // Unknown total memory shows 0 % rather than an infinite share.
    const double ramPercent = totalMemory > 0 ? workingSet / totalMemory * 100.0 : 0.0;

    const Panel p{ax, ay, scale};
    graphics::drawScreenRect(p.s * 476, p.s * 214, p.x(-528), p.y(-6), kPanelShade, kWhite);
    drawFrameCountBar(p, n);
    drawGraphs(p);
    drawCpuBar(p, usage);
    drawMessageFlags(p);

    drawLine(p, -260, -214, L"Total entities: %i", int(world::worldObjectCount()));
    drawLine(p, -260, -200, L"FPS: %.2f (%i)", double(core::frameTimer.fps), n);
    drawLine(p, -125, -200, L"Max: %.2f", double(core::frameTimer.maxFps));
    drawLine(p, -260, -78, L"CPU usage: %d%%", int(usage));
    drawLine(p, -260, -64, L"RAM usage: %.2f%%", ramPercent);
    drawLine(p, -260, -50, L"Alloc.: %.3f MB / %.3f GB", workingSetMiB, totalGiB);
    drawLine(p, -260, -33, L"M/I/K:");
    drawTimings(p);
}

}  // namespace frame
