// Fonts and text drawing: the fonts step, the layout cache by draw order with its expiry, and
// what a frame's text looks like on the offscreen device.
#include "console/console.h"
#include "core/console_output.h"
#include "core/status.h"
#include "graphics/text.h"
#include "text_test_support.h"

#include <string>
#include <vector>

using namespace graphics;

namespace {

class TextCache : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(texttest::ensureFonts()) << "no OpenGL 3.3 core context or no fonts";
        platform::useVirtualClock(1000.0);
    }
    void TearDown() override { platform::useRealClock(); }

    // One frame of the font with the texts at rows 20 px apart; the layouts shaped in it.
    uint64_t frame(Font& font, const std::vector<std::wstring>& texts, float size = 12, uint32_t flags = 0) {
        const uint64_t before = gpu::fontCounters.layoutsShaped;
        gputest::beginTestFrame();
        beginTextFrame(font);
        float y = 10;
        for (const std::wstring& text : texts) drawText(font, text, size, 10, y += 20, 0xFFFFFFFFu, flags);
        flushText(font);
        gputest::endTestFrame();
        return gpu::fontCounters.layoutsShaped - before;
    }

    static std::vector<std::wstring> cachedTexts(const Font& font) {
        std::vector<std::wstring> texts;
        for (const TextLayoutEntry& entry : font.layoutCache) texts.push_back(entry.text);
        return texts;
    }
};

using Texts = std::vector<std::wstring>;

}  // namespace

TEST_F(TextCache, RepeatedTextsReuseTheirLayoutsAndSwappedOnesAreRebuilt) {
    texttest::OwnFont mono(L"Consolas");
    ASSERT_EQ(mono.status, kStatusOk);
    EXPECT_EQ(frame(mono.font, {L"alpha", L"beta", L"gamma"}), 3u);
    const uint64_t rasterised = gpu::fontCounters.glyphsRasterised;
    const uint64_t uploads = gpu::fontCounters.atlasUploads;
    EXPECT_EQ(frame(mono.font, {L"alpha", L"beta", L"gamma"}), 0u);
    EXPECT_EQ(frame(mono.font, {L"alpha", L"beta", L"gamma"}), 0u);
    EXPECT_EQ(gpu::fontCounters.glyphsRasterised, rasterised) << "known glyphs are not rasterised again";
    EXPECT_EQ(gpu::fontCounters.atlasUploads, uploads) << "nothing new to upload";

    // Same texts, two of them in swapped positions: both positions rebuild, the third does not.
    EXPECT_EQ(frame(mono.font, {L"beta", L"alpha", L"gamma"}), 2u);
    EXPECT_EQ(cachedTexts(mono.font), (Texts{L"beta", L"alpha", L"gamma"}));
    // The comparison is exact: case matters.
    EXPECT_EQ(frame(mono.font, {L"Beta", L"alpha", L"gamma"}), 1u);
    EXPECT_EQ(mono.font.drawCount, 0u);
    // A layout keeps the size and centring it was built with, so another size or centring of the
    // same text rebuilds it rather than drawing it as before.
    EXPECT_EQ(frame(mono.font, {L"Beta", L"alpha", L"gamma"}, 20), 3u);
    EXPECT_EQ(frame(mono.font, {L"Beta", L"alpha", L"gamma"}, 20, kTextCentred), 3u);
    EXPECT_EQ(frame(mono.font, {L"Beta", L"alpha", L"gamma"}, 20, kTextCentred), 0u);
}

TEST_F(TextCache, EntriesBeyondAShortFrameLastUntilTheirLifetimeRunsOut) {
    texttest::OwnFont mono(L"Consolas");
    ASSERT_EQ(mono.status, kStatusOk);
    const Texts five{L"one", L"two", L"three", L"four", L"five"};
    frame(mono.font, five);
    const int32_t firstFrame = mono.font.layoutCache[2].lastUse;

    platform::advanceVirtualClock(1000);
    EXPECT_EQ(frame(mono.font, {L"one", L"two"}), 0u);
    EXPECT_EQ(cachedTexts(mono.font), five) << "entries 2 to 4 stay untouched";
    EXPECT_EQ(mono.font.layoutCache[2].lastUse, firstFrame);
    EXPECT_GT(mono.font.layoutCache[0].lastUse, firstFrame);

    // Exactly the lifetime since their last use: still kept. One millisecond more: gone, while
    // the two in use every frame stay.
    platform::useVirtualClock(double(firstFrame) + kTextLayoutLifetimeMs);
    frame(mono.font, {L"one", L"two"});
    EXPECT_EQ(mono.font.layoutCache.size(), 5u);
    platform::advanceVirtualClock(1);
    frame(mono.font, {L"one", L"two"});
    EXPECT_EQ(cachedTexts(mono.font), (Texts{L"one", L"two"}));

    // A longer frame again builds the lost positions anew.
    EXPECT_EQ(frame(mono.font, five), 3u);
}

TEST_F(TextCache, CentredTitleShowsCentredInTheFrameItIsFirstDrawn) {
    texttest::OwnFont sans(L"Arial");
    ASSERT_EQ(sans.status, kStatusOk);
    const float centreX = gputest::kWidth / 2.0f, centreY = 200;
    gputest::beginTestFrame();
    beginTextFrame(sans.font);
    drawText(sans.font, L"GAME PAUSED", 30, centreX, centreY, 0xFFFFFFFFu, kTextCentred);
    flushText(sans.font);
    const texttest::InkBox ink = texttest::inkBox(gputest::endTestFrame());
    ASSERT_FALSE(ink.empty()) << "text first drawn in a frame shows in that frame";
    EXPECT_NEAR(ink.centreX(), centreX, 1.5);
    // Capitals sit a little above the middle of the line box; within two pixels at size 30.
    EXPECT_NEAR(ink.centreY(), centreY, 2.0);
    EXPECT_GT(ink.right - ink.left, 150);
    EXPECT_LT(ink.bottom - ink.top, 30);

    // Without the flag, the same text at the same position of the order is not centred: the
    // point is its top-left corner.
    gputest::beginTestFrame();
    beginTextFrame(sans.font);
    drawText(sans.font, L"GAME PAUSED", 30, 20, 100, 0xFFFFFFFFu, 0);
    flushText(sans.font);
    const texttest::InkBox corner = texttest::inkBox(gputest::endTestFrame());
    EXPECT_NEAR(corner.left, 20, 3);
    EXPECT_GT(corner.top, 100);
    EXPECT_LT(corner.top, 100 + 12);
}

TEST_F(TextCache, FontsStepLogsAndReportsAFamilyThatResolvesToNothing) {
    const size_t boxes = platform::shownMessageBoxes().size();
    EXPECT_EQ(loadFontFamilies(L"Arial", L"No Such Family"), gpu::kStatusNoFont);
    EXPECT_EQ(core::lastStatus, gpu::kStatusNoFont);
    ASSERT_EQ(platform::shownMessageBoxes().size(), boxes + 1);
    EXPECT_EQ(platform::shownMessageBoxes().back(),
              L"Unable to create font wrapper for font \"No Such Family\".\nError code: " +
                  core::statusText(gpu::kStatusNoFont) + L" (0x88985002)");
    EXPECT_TRUE(arialFont.loaded);
    EXPECT_FALSE(consolasFont.loaded);

    // A font that is not loaded ignores drawing.
    gputest::beginTestFrame();
    beginTextFrame(consolasFont);
    drawText(consolasFont, L"ignored", 12, 10, 10, 0xFFFFFFFFu, 0);
    flushText(consolasFont);
    EXPECT_TRUE(texttest::inkBox(gputest::endTestFrame()).empty());
    EXPECT_TRUE(consolasFont.layoutCache.empty());
    EXPECT_EQ(consolasFont.drawCount, 0u);

    console::devConsole = console::DevConsole{};

    core::consoleOutput = core::ConsoleOutput{};
    EXPECT_EQ(loadFonts(), kStatusOk);
    ASSERT_FALSE(core::consoleOutput.outputLines.empty());
    EXPECT_EQ(core::consoleOutput.outputLines.back(), L"&#00Loading fonts...&#01 done!");
    EXPECT_TRUE(arialFont.loaded && consolasFont.loaded);
}
