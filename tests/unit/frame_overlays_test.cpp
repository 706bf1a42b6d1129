// The debug overlay pages on the offscreen device: where their shapes land and in which colours,
// the texts of the statistics panel, and the draws each page issues.
#include "core/game_state.h"
#include "core/profile.h"
#include "core/settings.h"
#include "core/status.h"
#include "core/timing.h"
#include "frame/overlays.h"
#include "gpu_test_device.h"
#include "graphics/graphics.h"
#include "input/input.h"
#include "text_test_support.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using gputest::Image;
using gputest::Pixel;

// The panel's anchor on the 320 x 240 test device: the bottom-right corner.
constexpr float kAnchorX = gputest::kWidth / 2.0f, kAnchorY = gputest::kHeight / 2.0f;

struct Rgb {
    int r, g, b;
};
// Black at alpha 0.2 over the panel's shade (black at alpha 0.45) over the clear colour.
constexpr Rgb kPanelBackground{0, 22, 45};
constexpr Rgb kPink{255, 15, 153};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kDarkGrey{77, 77, 77};
constexpr Rgb kGrey{102, 102, 102};

::testing::AssertionResult sameColour(const Pixel& p, Rgb want) {
    if (std::abs(p.r - want.r) <= 2 && std::abs(p.g - want.g) <= 2 && std::abs(p.b - want.b) <= 2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << p.r << ", " << p.g << ", " << p.b << "), want (" << want.r
                                         << ", " << want.g << ", " << want.b << ")";
}

// The pixel whose top-left corner lies at (dx, dy) from the anchor, y down.
Pixel panelPixel(const Image& image, int dx, int dy) { return image.at(image.width + dx, image.height + dy); }

struct OverlayTest : ::testing::Test {
    void SetUp() override {
        if (!texttest::ensureFonts()) GTEST_SKIP() << "no OpenGL 3.3 context or no fonts";
        beginFrame();
        core::frameTimer = core::FrameTimer{};
        core::cpuMonitor = core::CpuMonitor{};
        core::frameMessages = core::FrameMessageFlags{};
        input::keyboard = input::Keyboard{};
        input::mouse = input::Mouse{};
        input::controllers[0] = input::GameController{};
        graphics::beginTextFrame(graphics::consolasFont);
    }
    void TearDown() override {
        graphics::flushText(graphics::consolasFont);
        core::frameTimer = core::FrameTimer{};
        core::cpuMonitor = core::CpuMonitor{};
        core::frameMessages = core::FrameMessageFlags{};
        input::keyboard = input::Keyboard{};
        input::controllers[0] = input::GameController{};
        core::sceneWorld = core::identityWorld;
    }
    // As the frame driver draws the overlays: no depth test.
    static void beginFrame() {
        gputest::beginTestFrame();
        gpu::setDepthStencilState(&graphics::depthOffState, 1);
    }
    static Image drawPanel() {
        frame::drawStatisticsOverlay(kAnchorX, kAnchorY);
        return gputest::endTestFrame();
    }
    static Image frameOf(const std::function<void()>& draw) {
        beginFrame();
        draw();
        return gputest::endTestFrame();
    }
};

TEST_F(OverlayTest, FrameCountBarColourAndLength) {
    const struct {
        int32_t n;
        Rgb colour;
        int length;  // pixels from the bar's left end
    } cases[] = {
        {0, kPanelBackground, 0},  // zero length
        {128, {127, 128, 0}, 100},
        {255, kGreen, 199},        // the end is truncated to a whole pixel
        {300, {0, 210, 45}, 200},  // full length, turning towards blue
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        beginFrame();
        core::frameTimer.framesThisSecond = c.n;
        const Image image = drawPanel();
        // The bar's middle row, clear of its outline and ticks.
        EXPECT_TRUE(sameColour(panelPixel(image, -257, -180), c.colour));
        // The outline covers the bar's last pixel column.
        if (c.length > 0) {
            EXPECT_TRUE(sameColour(panelPixel(image, -260 + std::min(c.length, 199) - 1, -180), c.colour));
        }
        if (c.length < 199) {
            EXPECT_TRUE(sameColour(panelPixel(image, -260 + c.length, -180), kPanelBackground));
        }
    }
}

TEST_F(OverlayTest, CpuBarKeepsATwoPixelStub) {
    const struct {
        int16_t usage;
        int lastPink, firstBackground;  // x from the anchor
    } cases[] = {{0, -259, -258}, {50, -162, -161}, {100, -65, -63}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.usage);
        beginFrame();
        core::cpuMonitor.displayUsage = c.usage;
        const Image image = drawPanel();
        EXPECT_TRUE(sameColour(panelPixel(image, c.lastPink, -89), kPink));
        EXPECT_TRUE(sameColour(panelPixel(image, c.firstBackground, -89), kPanelBackground));
    }
}

TEST_F(OverlayTest, IndicatorSquaresLightWithThePumpFlags) {
    const struct {
        core::FrameMessageFlags flags;
        Rgb message, rawInput, keyDown;
    } cases[] = {
        {{false, false, false}, kBlack, kBlack, kBlack},
        {{true, false, false}, kRed, kBlack, kBlack},
        {{true, true, false}, kRed, kGreen, kBlack},
        {{true, false, true}, kRed, kBlack, kBlue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.flags.messageSeen << c.flags.rawInputSeen << c.flags.keyDownSeen);
        beginFrame();
        core::frameMessages = c.flags;
        const Image image = drawPanel();
        EXPECT_TRUE(sameColour(panelPixel(image, -215, -28), c.message));
        EXPECT_TRUE(sameColour(panelPixel(image, -200, -28), c.rawInput));
        EXPECT_TRUE(sameColour(panelPixel(image, -185, -28), c.keyDown));
    }
}

TEST_F(OverlayTest, GraphsPlotTheirHistoriesAboveTheBaseLine) {
    // CPU at 51 % lies 25.5 pixels above the base line (110 above the anchor); 1 ms frames 0.5.
    core::cpuMonitor.usageHistory = decltype(core::cpuMonitor.usageHistory)::filled(core::kHistoryLength, 51);
    core::frameTimer.frameTimes = decltype(core::frameTimer.frameTimes)::filled(core::kHistoryLength, 1.0);
    const Image image = drawPanel();
    for (int dx : {-250, -160, -70}) {
        SCOPED_TRACE(dx);
        EXPECT_TRUE(sameColour(panelPixel(image, dx, -136), kPink));
        EXPECT_TRUE(sameColour(panelPixel(image, dx, -111), {3, 252, 0}));
        EXPECT_TRUE(sameColour(panelPixel(image, dx, -124), kPanelBackground));
    }
}

TEST_F(OverlayTest, PanelTexts) {
    core::frameTimer.framesThisSecond = 42;
    core::frameTimer.fps = 12.5f;
    core::frameTimer.maxFps = 60.0f;
    core::cpuMonitor.displayUsage = 37;
    const uint64_t savedTotal = graphics::totalPhysicalMemory;
    graphics::totalPhysicalMemory = uint64_t(16) << 30;
    graphics::Font& font = graphics::consolasFont;
    const uint32_t first = font.drawCount;
    frame::drawStatisticsOverlay(kAnchorX, kAnchorY);

    const double workingSet = double(frame::processMemory.workingSet);
    ASSERT_GT(workingSet, 0.0);
    wchar_t ram[64], alloc[64];
    core::formatText(ram, 64, L"RAM usage: %.2f%%", workingSet / double(uint64_t(16) << 30) * 100.0);
    core::formatText(alloc, 64, L"Alloc.: %.3f MB / 16.000 GB", workingSet / 1048576.0);
    const float tx = 2 * kAnchorX, ty = 2 * kAnchorY;
    const struct {
        std::wstring text;
        float x, y;
    } expected[] = {
        {L"Total entities: " + std::to_wstring(world::worldObjectCount()), tx - 260, ty - 214},
        {L"FPS: 12.50 (42)", tx - 260, ty - 200},
        {L"Max: 60.00", tx - 125, ty - 200},
        {L"CPU usage: 37%", tx - 260, ty - 78},
        {ram, tx - 260, ty - 64},
        {alloc, tx - 260, ty - 50},
        {L"M/I/K:", tx - 260, ty - 33},
    };
    // The timings column's texts follow the panel's own.
    ASSERT_GE(font.drawCount - first, std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const graphics::TextLayoutEntry& entry = font.layoutCache[first + i];
        EXPECT_EQ(entry.text, expected[i].text);
        EXPECT_EQ(entry.size, 10.0f);
        EXPECT_EQ(entry.colour, 0xFFFFFFFFu);
        EXPECT_EQ(entry.x, expected[i].x) << i;
        EXPECT_EQ(entry.y, expected[i].y) << i;
    }
    graphics::totalPhysicalMemory = savedTotal;
}

TEST_F(OverlayTest, TimingsColumnShowsTheLastSecondAndTheLegend) {
    core::ProfileSummary summary;
    summary.frames = 60;
    summary.frameMsMedian = 4.25;
    summary.frameMsP99 = 9.5;
    for (size_t p = 0; p < core::kPhaseCount; ++p) {
        summary.phaseMs[p] = 0.01 * double(p + 1);
        summary.gpuMs[p] = -1;
    }
    summary.gpuMs[size_t(core::Phase::WorldPass)] = 2.0;
    core::profileSummary = summary;
    graphics::Font& font = graphics::consolasFont;
    const uint32_t first = font.drawCount;
    frame::drawStatisticsOverlay(kAnchorX, kAnchorY);
    core::profileSummary = core::ProfileSummary{};

    std::vector<std::wstring> texts;
    for (uint32_t i = first + 7; i < font.drawCount; ++i) texts.push_back(font.layoutCache[i].text);
    ASSERT_EQ(texts.size(), 16u);
    EXPECT_EQ(texts[0], L"Frame: 4.25 ms median, 9.50 p99");
    // Rows add up their phases: the clear goes with the world pass, the frame's end with Present.
    const std::pair<size_t, std::wstring> rows[] = {
        {2, L"input, messages       0.01     -"},     {4, L"player, animation     0.03     -"},
        {7, L"clear, world pass     0.13  2.00"},     {13, L"present               0.27     -"},
        {14, L"M/I/K: message, raw input, key-down"}, {15, L"Alloc.: working set / physical RAM"},
    };
    for (const auto& [i, text] : rows) EXPECT_EQ(texts[i], text) << i;
    const float tx = 2 * kAnchorX, ty = 2 * kAnchorY;
    EXPECT_EQ(font.layoutCache[first + 7].x, tx - 522);
    EXPECT_EQ(font.layoutCache[first + 7].y, ty - 214);
    EXPECT_EQ(font.layoutCache[first + 7 + 15].y, ty - 21);
}

TEST_F(OverlayTest, PanelScalesDownWithSmallBackBuffers) {
    const struct {
        float width, height, scale;
    } sizes[] = {{1280, 720, 1.0f},  {1920, 1080, 1.0f}, {960, 540, 0.75f},
                 {800, 600, 0.625f}, {320, 180, 0.4f},   {160, 90, 0.4f}};
    for (const auto& c : sizes) EXPECT_EQ(frame::statisticsScale(c.width / 2, c.height / 2), c.scale) << c.width;

    // At half size every offset and the text size are halved.
    graphics::Font& font = graphics::consolasFont;
    const uint32_t first = font.drawCount;
    frame::drawStatisticsOverlay(kAnchorX, kAnchorY, 0.5f);
    const graphics::TextLayoutEntry& fps = font.layoutCache[first + 1];
    EXPECT_EQ(fps.size, 5.0f);
    EXPECT_EQ(fps.x, 2 * kAnchorX - 130);
    EXPECT_EQ(fps.y, 2 * kAnchorY - 100);
    const Image image = gputest::endTestFrame();
    // The frame-count bar's background, now 100 x 5 pixels from 130 left and 92 up of the corner.
    EXPECT_TRUE(sameColour(panelPixel(image, -128, -90), kPanelBackground));
    EXPECT_TRUE(sameColour(panelPixel(image, -32, -90), kPanelBackground));
    EXPECT_FALSE(sameColour(panelPixel(image, -24, -90), kPanelBackground));
    beginFrame();
}

TEST_F(OverlayTest, FailedMemoryQueryKeepsTheLastReading) {
    frame::refreshProcessMemory([](platform::ProcessMemory& out) {
        out = {.workingSet = 5 << 20, .peakWorkingSet = 6 << 20, .privateBytes = 4 << 20};
        return true;
    });
    frame::refreshProcessMemory([](platform::ProcessMemory& out) {
        out.workingSet = 0;  // a query that fails half-way must not be believed
        return false;
    });
    EXPECT_EQ(frame::processMemory.workingSet, uint64_t(5) << 20);
    EXPECT_EQ(frame::processMemory.peakWorkingSet, uint64_t(6) << 20);
}

TEST_F(OverlayTest, DrawsPerPage) {
    auto draws = [](const std::function<void()>& draw) {
        graphics::issuePendingDraws();
        const uint64_t before = gpu::counters.draws;
        draw();
        graphics::issuePendingDraws();
        return gpu::counters.draws - before;
    };
    auto panel = [] { frame::drawStatisticsOverlay(kAnchorX, kAnchorY); };
    // Full histories: the bars and boxes, then 2 x 99 graph segments as one line list, then the
    // rest of the shapes: three draws where there were 25 + 99 + 99.
    EXPECT_EQ(draws(panel), 3u);
    core::cpuMonitor.usageHistory = decltype(core::cpuMonitor.usageHistory)::filled(1, 40);
    core::frameTimer.frameTimes = decltype(core::frameTimer.frameTimes)::filled(1, 16.0);
    EXPECT_EQ(draws(panel), 1u) << "a single entry draws no segment: only shapes";
    // 86 keys, 4 mouse shapes, the pad's body, buttons and discs: each page one draw.
    EXPECT_EQ(draws([] { frame::drawKeyboardPage(0, -300); }), 1u);
    EXPECT_EQ(draws([] { frame::drawMousePage(90, -330); }), 1u);
    EXPECT_EQ(draws([] { frame::drawControllerPage(0, -300); }), 1u);
    gputest::endTestFrame();
}

// Page units to a page origin that puts the point (x, y) at the screen centre.
void originCentring(float x, float y, float& px, float& py) {
    px = -x * frame::kPageScale;
    py = y * frame::kPageScale;
}

TEST_F(OverlayTest, LiveKeysShowTheirBindingsState) {
    const struct {
        const char* key;
        uint8_t slot;
        float x, y;  // the key's centre in page units
    } keys[] = {
        {"W", input::kSlotForward, 0.1475f, -0.115f},  {"E", input::kSlotAction, 0.1625f, -0.115f},
        {"A", input::kSlotLeft, 0.135f, -0.13f},       {"S", input::kSlotBackward, 0.15f, -0.13f},
        {"D", input::kSlotRight, 0.165f, -0.13f},      {"Left Shift", input::kSlotSprint, 0.11f, -0.145f},
        {"Space", input::kSlotJump, 0.19775f, -0.16f},
    };
    const struct {
        input::BindingState state;
        Rgb colour;
    } states[] = {{input::Up, kWhite},     {input::Pressed, kGreen},     {input::Held, kBlue},
                  {input::Released, kRed}, {input::Inactive, kDarkGrey}, {input::BindingState(7), kDarkGrey}};
    for (const auto& k : keys) {
        float px, py;
        originCentring(k.x, k.y, px, py);
        for (const auto& s : states) {
            SCOPED_TRACE(::testing::Message() << k.key << " " << int(s.state));
            input::keyboard.slots[k.slot].state = s.state;
            const Image image = frameOf([&] { frame::drawKeyboardPage(px, py); });
            EXPECT_TRUE(sameColour(image.atScreen(0.5f, 0.5f), s.colour));
        }
        input::keyboard.slots[k.slot].state = input::Up;
    }
    // Q, left of W, stands for no binding, even while every slot is held.
    for (input::InputBinding& b : input::keyboard.slots) b.state = input::Held;
    float px, py;
    originCentring(0.1325f, -0.115f, px, py);
    const Image image = frameOf([&] { frame::drawKeyboardPage(px, py); });
    EXPECT_TRUE(sameColour(image.atScreen(0.5f, 0.5f), kGrey));
}

TEST_F(OverlayTest, InputPagesShrinkToFitAndKeysCarryTheirNames) {
    const struct {
        float width, height, scale;
    } sizes[] = {
        {1920, 1080, 1.0f}, {1280, 720, 632.0f / 712.8f}, {640, 480, 312.0f / 712.8f}, {320, 180, 152.0f / 712.8f}};
    for (const auto& c : sizes) EXPECT_FLOAT_EQ(frame::inputPageScale(c.width / 2, c.height / 2), c.scale) << c.width;

    // W's centre at the screen centre: 8 pixels to its right lie on the key at full size (22
    // pixels wide) and in the gap before E at half size (11 wide).
    float px, py;
    originCentring(0.1475f, -0.115f, px, py);
    for (const auto& [scale, onKey] : {std::pair{1.0f, true}, {0.5f, false}}) {
        SCOPED_TRACE(scale);
        const Image image = frameOf([&] { frame::drawKeyboardPage(px, py, scale); });
        EXPECT_TRUE(sameColour(image.atScreen(0, 0), kWhite));
        EXPECT_EQ(sameColour(image.atScreen(8, 0), kWhite), onKey);
    }

    // One name per key, centred on it: W's in the middle of the screen.
    const core::Settings saved = core::settings;
    core::settings.screenRight = kAnchorX;
    core::settings.screenBottom = kAnchorY;
    graphics::Font& font = graphics::consolasFont;
    const uint32_t first = font.drawCount;
    frame::drawKeyboardLabels(px, py, 0.5f);
    core::settings = saved;
    ASSERT_EQ(font.drawCount - first, 86u);
    const graphics::TextLayoutEntry& w = font.layoutCache[first + 35];
    EXPECT_EQ(w.text, L"W");
    EXPECT_EQ(w.size, 3.5f);
    EXPECT_NEAR(w.x, kAnchorX, 0.01f);
    EXPECT_NEAR(w.y, kAnchorY - 3.5f * 0.6f, 0.01f);
    EXPECT_EQ(font.layoutCache[first].text, L"Esc");
    EXPECT_EQ(font.layoutCache[first + 85].text, L">");
}

TEST_F(OverlayTest, DisconnectedControllerIsDarkGrey) {
    input::disconnectController(input::controllers[0]);
    // Centres in page units (the triggers at their upper part, clear of the bumpers).
    const struct {
        const char* name;
        float x, y;
    } buttons[] = {
        {"Back", 0.225f, -0.043f},    {"Start", 0.235f, -0.043f},  {"Left", 0.2075f, -0.0425f},
        {"Right", 0.2175f, -0.0425f}, {"Down", 0.2125f, -0.0475f}, {"Up", 0.2125f, -0.0375f},
        {"X", 0.2425f, -0.0425f},     {"B", 0.2525f, -0.0425f},    {"A", 0.2475f, -0.0475f},
        {"Y", 0.2475f, -0.0375f},     {"L2", 0.2125f, -0.0265f},   {"R2", 0.2475f, -0.0265f},
        {"L1", 0.2125f, -0.03125f},   {"R1", 0.2475f, -0.03125f},
    };
    // The controller's centre at the screen centre.
    const float px = -0.23f * frame::kPageScale, py = -0.05f * frame::kPageScale + 20;
    const Image image = frameOf([&] { frame::drawControllerPage(px, py); });
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        EXPECT_TRUE(sameColour(image.atScreen(px + b.x * frame::kPageScale, b.y * frame::kPageScale - py), kDarkGrey));
    }
    for (float stickX : {487.3f, 524.7f}) {
        SCOPED_TRACE(stickX);
        EXPECT_TRUE(sameColour(image.atScreen(px + stickX, -(py + 116.6f)), kDarkGrey));
        // The ring around the thumb is the lighter grey.
        EXPECT_TRUE(sameColour(image.atScreen(px + stickX + 12.5f, -(py + 116.6f)), kGrey));
    }
}

TEST_F(OverlayTest, FullRightStickMovesItsThumbFourPointFourPixels) {
    const float px = -487.3f, py = -116.6f;  // the left stick's ring at the screen centre
    // The middle of the white thumb along the row through the ring's centre.
    auto thumbCentre = [&](float delta) {
        input::controllers[0].leftStickX.delta = delta;
        const Image image = frameOf([&] { frame::drawControllerPage(px, py); });
        int first = -1, last = -1;
        // Within the ring: the other thumb is white too.
        for (int col = image.width / 2 - 16; col < image.width / 2 + 16; ++col)
            if (sameColour(image.at(col, image.height / 2), kWhite)) {
                if (first < 0) first = col;
                last = col;
            }
        return first < 0 ? -1000.0f : (first + last + 1) / 2.0f - image.width / 2.0f;
    };
    const float rest = thumbCentre(0.0f);
    EXPECT_NEAR(rest, 0.0f, 0.5f);
    EXPECT_NEAR(thumbCentre(1.0f) - rest, 4.4f, 1.0f);
}

}  // namespace
