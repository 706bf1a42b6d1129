// The debug overlay pages in replayed frames at 1280 x 720 with Debug on: the statistics panel on
// page 0, and on page 1 the W key's colours frame by frame and a pad's thumb following its stick.
#include "fixture.h"
#include "png_reader.h"

#include <cstdlib>
#include <string>

namespace {

constexpr int kWidth = 1280, kHeight = 720;

struct OverlayReplayTest : e2e::ReplayFixture {
    void SetUp() override { config("[display]\nWindowWidth=1280\nWindowHeight=720\n[game]\nDebug=1\n"); }
    void play(const std::string& text, int frames) const { ASSERT_EQ(replay(text, frames), 0) << errors(); }
    e2e::Image capture(const std::string& name) const {
        e2e::Image image;
        EXPECT_TRUE(e2e::readPng(folder + "/out/" + name, image)) << name;
        EXPECT_EQ(image.width, kWidth);
        return image;
    }
};

bool near(const uint8_t* p, int r, int g, int b) {
    return std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2;
}

// Pixels in the box (image coordinates, right and bottom excluded) that pass the test.
template <typename Test>
int countPixels(const e2e::Image& image, int left, int top, int right, int bottom, Test test) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) n += test(image.at(x, y)) ? 1 : 0;
    return n;
}

std::string png(int frame) { return std::string("f").append(std::to_string(frame)).append(".png"); }

bool isText(const uint8_t* p) { return p[0] > 128 && p[1] > 128 && p[2] > 128; }

TEST_F(OverlayReplayTest, StatisticsPanelOnPageZero) {
    play("at 20 capture page0.png\n", 22);
    const e2e::Image image = capture("page0.png");
    if (image.width != kWidth) return;
    // Texts at their offsets from the bottom-right corner.
    const struct {
        const char* text;
        int x, y;
    } texts[] = {{"Total entities", -260, -214}, {"FPS", -260, -200},   {"Max", -125, -200}, {"CPU usage", -260, -78},
                 {"RAM usage", -260, -64},       {"Alloc.", -260, -50}, {"M/I/K", -260, -33}};
    for (const auto& t : texts)
        EXPECT_GT(countPixels(image, kWidth + t.x, kHeight + t.y, kWidth + t.x + 40, kHeight + t.y + 12, isText), 10)
            << t.text;
    // The frame-count bar starts red (a few frames into the second); inside the graph box the
    // frame-time line runs across on the box's background.
    const uint8_t* bar = image.at(kWidth - 257, kHeight - 180);
    EXPECT_GT(bar[0], 150);
    EXPECT_LT(bar[2], 60);
    const int graphPixels = countPixels(image, kWidth - 259, kHeight - 161, kWidth - 61, kHeight - 109,
                                        [](const uint8_t* p) { return !near(p, 0, 41, 82); });
    EXPECT_GT(graphPixels, 150);
}

TEST_F(OverlayReplayTest, InputPageFollowsKeyAndStick) {
    std::string script =
        "at 10 key down F7\nat 11 key up F7\nat 12 pad 0 connect\n"
        "at 30 key down W\nat 34 key up W\nat 32 pad 0 stick left 32767 0\n";
    for (int f = 29; f <= 35; ++f)
        script.append("at ").append(std::to_string(f)).append(" capture ").append(png(f)).append("\n");
    play(script, 37);

    // The W key's centre: page origin (0, -300) from the screen centre, the key at (0.1475, -0.115)
    // in page units of 2200 pixels, y up; all of it shrunk by 632 / 712.8 so that the keyboard fits.
    constexpr float k = 632.0f / 712.8f;
    const int wx = kWidth / 2 + int(324 * k), wy = kHeight / 2 - int(47 * k);
    const struct {
        int frame;
        int r, g, b;
    } w[] = {{29, 255, 255, 255}, {30, 0, 255, 0}, {31, 0, 0, 255},
             {33, 0, 0, 255},     {34, 255, 0, 0}, {35, 255, 255, 255}};
    for (const auto& row : w) {
        const e2e::Image image = capture(png(row.frame));
        if (image.width != kWidth) continue;
        const uint8_t* p = image.at(wx, wy);
        EXPECT_TRUE(near(p, row.r, row.g, row.b))
            << "frame " << row.frame << ": " << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2]);
    }

    // The left thumb (white while the pad is connected) in its ring at (487.3, 116.6) from the
    // page origin: centred before the push, 4.4 pixels right after it (shrunk likewise).
    auto thumbCentre = [&](int frame) {
        const e2e::Image image = capture(png(frame));
        const int ringX = kWidth / 2 + int(487.3f * k), row = kHeight / 2 + int((-300 + 116.6f) * k);
        int first = -1, last = -1;
        for (int x = ringX - 16; x <= ringX + 16 && image.width == kWidth; ++x)
            if (near(image.at(x, row), 255, 255, 255)) {
                if (first < 0) first = x;
                last = x;
            }
        return (first + last + 1) / 2.0f - (kWidth / 2.0f + 487.3f * k);
    };
    EXPECT_NEAR(thumbCentre(31), 0.0f, 0.6f);
    EXPECT_NEAR(thumbCentre(32), 4.4f * k, 1.0f);
}

}  // namespace
