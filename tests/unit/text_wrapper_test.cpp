// The font wrapper on the offscreen device: family resolution, where and in what colour glyphs
// land, one draw per font that leaves the pipeline as it found it, and measurement.
#include "graphics/gpu/font/font_internal.h"
#include "text_test_support.h"

#include <cmath>
#include <cstdlib>

using namespace graphics;
using gputest::Image;
using gputest::Pixel;

namespace {

class TextWrapper : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(texttest::ensureFonts()) << "no OpenGL 3.3 core context or no fonts";
        gputest::beginTestFrame();
    }
};

// Draws the strings in one frame of the font and reads the image back.
Image drawFrame(Font& font, std::initializer_list<std::pair<const wchar_t*, float>> runs, float y, float size,
                uint32_t colour = 0xFFFFFFFFu) {
    gputest::beginTestFrame();
    beginTextFrame(font);
    for (const auto& [text, x] : runs) drawText(font, text, size, x, y, colour, 0);
    flushText(font);
    return gputest::endTestFrame();
}

}  // namespace

TEST_F(TextWrapper, FamiliesResolveToInstalledFontsOrFail) {
    struct Case {
        const wchar_t* family;
        Status status;
        std::vector<std::wstring> acceptable;  // resolved family names
    };
    const Case cases[] = {
        {L"Arial", kStatusOk, {L"Arial", L"Liberation Sans", L"Arimo"}},
        {L"Consolas", kStatusOk, {L"Consolas", L"DejaVu Sans Mono", L"Liberation Mono"}},
        {L"dejavu serif", kStatusOk, {L"DejaVu Serif"}},
        // fontconfig would hand out its default sans-serif font for these: that is no match.
        {L"No Such Family 4711", gpu::kStatusNoFont, {}},
        {L"", gpu::kStatusNoFont, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "family \"" << platform::toUtf8(c.family) << "\"");
        gpu::FontWrapper* wrapper = nullptr;
        EXPECT_EQ(gpu::createFontWrapper(fontFactory, &gpu::device, c.family, wrapper), c.status);
        if (succeeded(c.status)) {
            ASSERT_NE(wrapper, nullptr);
            const std::wstring resolved = gpu::resolvedFamily(wrapper);
            EXPECT_NE(std::find(c.acceptable.begin(), c.acceptable.end(), resolved), c.acceptable.end())
                << platform::toUtf8(resolved);
        } else {
            EXPECT_EQ(wrapper, nullptr);
        }
        gpu::releaseFontWrapper(wrapper);
    }
    gpu::FontFactory* factory = nullptr;
    EXPECT_EQ(gpu::createFontFactory(gpu::kFontWrapperVersion + 1, factory), kStatusInvalidArgument);
    EXPECT_EQ(factory, nullptr);
}

TEST_F(TextWrapper, GlyphsLandAtTheTopLeftPointInTheirColour) {
    texttest::OwnFont mono(L"Consolas");
    ASSERT_EQ(mono.status, kStatusOk);
    // A full block fills its advance and the font's height: its ink shows the text box.
    const wchar_t* block = L"\x2588";
    const float x = 100, y = 50, size = 40;
    const float advance = measureText(mono.font, block, size);
    ASSERT_GT(advance, 20.0f);

    struct Case {
        uint32_t colour;  // 0xAABBGGRR
        int r, g, b;      // over the clear colour (0, 51, 102)
    };
    const Case cases[] = {
        {0xFF0000FFu, 255, 0, 0},
        {0xFF00FF00u, 0, 255, 0},
        {0xFFFF0000u, 0, 0, 255},
        {0x80FFFFFFu, 128, 153, 179},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour);
        const Image image = drawFrame(mono.font, {{block, x}}, y, size, c.colour);
        const texttest::InkBox ink = texttest::inkBox(image);
        ASSERT_FALSE(ink.empty());
        EXPECT_NEAR(ink.left, x, 1.0);
        EXPECT_NEAR(ink.right + 1, x + advance, 1.5);
        EXPECT_GE(ink.top, y);
        EXPECT_LE(ink.bottom, y + size * 1.4f);
        EXPECT_GT(ink.bottom - ink.top, size * 0.8f);
        const Pixel p = image.at(int(ink.centreX()), int(ink.centreY()));
        EXPECT_NEAR(p.r, c.r, 2);
        EXPECT_NEAR(p.g, c.g, 2);
        EXPECT_NEAR(p.b, c.b, 2);
    }
}

TEST_F(TextWrapper, OneDrawPerFontThatLeavesThePipelineAsFound) {
    texttest::OwnFont mono(L"Consolas");
    ASSERT_EQ(mono.status, kStatusOk);
    const Color halfRed{1, 0, 0, 0.5f};
    const Color white{1, 1, 1, 1};

    // The frame's state before the text: no blending, wireframe, no depth test, colour program.
    gputest::beginTestFrame();
    gpu::setBlendState(nullptr, nullptr, 0xFFFFFFFFu);
    gpu::setRasterizerState(&wireframeRasterizerState);
    gpu::setDepthStencilState(&depthOffState, 1);
    ShaderProgram* bound = currentShaderProgram;

    beginTextFrame(mono.font);
    for (int line = 0; line < 6; ++line)
        drawText(mono.font, L"\x2588\x2588 line", 20, 10, 10.0f + 25 * line, 0xFFFFFFFFu, 0);
    const uint64_t drawsBefore = gpu::counters.draws;
    flushText(mono.font);
    EXPECT_EQ(gpu::counters.draws - drawsBefore, 1u) << "six strings, one draw";
    EXPECT_EQ(currentShaderProgram, bound);

    // Drawn with the colour program still believed bound: it must really be bound, and the
    // states the text changed must be back (blending off, wireframe).
    drawScreenRect(60, 40, 40, -60, halfRed, white);
    const Image image = gputest::endTestFrame();

    // Text is filled even in wireframe mode: the middle of a block is white.
    const Pixel blockMiddle = image.at(16, 20);
    EXPECT_EQ(blockMiddle.r, 255);
    EXPECT_EQ(blockMiddle.g, 255);
    // The rectangle spans columns 200..260, rows 20..60 of the 320 x 240 image; wireframe
    // paints its edges only, unblended.
    int edge = 0, blendedOrFilled = 0;
    for (int row = 20; row < 60; ++row) {
        for (int col = 200; col < 260; ++col) {
            const Pixel p = image.at(col, row);
            if (p.r == 255 && p.g == 0 && p.b == 0) ++edge;
            else if (!gputest::isClearColour(p)) ++blendedOrFilled;
        }
    }
    EXPECT_GT(edge, 100);
    EXPECT_LT(edge, 60 * 40 / 2);
    EXPECT_EQ(blendedOrFilled, 0);
    gpu::setRasterizerState(&solidRasterizerState);
}

TEST_F(TextWrapper, MeasuredRunsAbutExactly) {
    struct Case {
        const wchar_t* family;
        const wchar_t* first;
        const wchar_t* second;
        float size;
    };
    const Case cases[] = {
        {L"Consolas", L"ok", L"no", 12},
        {L"Consolas", L"[12:00:01] ", L"spawn box", 12},
        {L"Arial", L"Frame ", L"time", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::toUtf8(std::wstring(c.first) + c.second));
        texttest::OwnFont font(c.family);
        ASSERT_EQ(font.status, kStatusOk);
        const std::wstring whole = std::wstring(c.first) + c.second;
        const float x = 20.25f;
        const float firstWidth = measureText(font.font, c.first, c.size);
        EXPECT_FLOAT_EQ(measureText(font.font, whole, c.size), firstWidth + measureText(font.font, c.second, c.size));

        const Image together = drawFrame(font.font, {{whole.c_str(), x}}, 30, c.size);
        const Image apart = drawFrame(font.font, {{c.first, x}, {c.second, x + firstWidth}}, 30, c.size);
        ASSERT_FALSE(texttest::inkBox(together).empty());
        EXPECT_TRUE(together.rgba == apart.rgba) << "the runs drawn apart differ from the whole line";
    }
    EXPECT_EQ(measureText(Font{}, L"not loaded", 12), 0.0f);
}

TEST_F(TextWrapper, GlyphsBeyondOneAtlasSheetGoOnASecond) {
    texttest::OwnFont mono(L"Consolas");
    ASSERT_EQ(mono.status, kStatusOk);
    // Every printable ASCII character at a size where a sheet holds only a few dozen of them.
    std::wstring all;
    for (wchar_t c = L'!'; c <= L'~'; ++c) all += c;
    const float size = 150;
    gputest::beginTestFrame();
    beginTextFrame(mono.font);
    for (wchar_t c : all) drawText(mono.font, std::wstring(1, c), size, 0, 0, 0xFFFFFFFFu, 0);
    const uint64_t drawsBefore = gpu::counters.draws;
    flushText(mono.font);
    gputest::endTestFrame();
    ASSERT_EQ(mono.font.fontWrapper->atlas.sheets.size(), 2u);
    EXPECT_EQ(gpu::counters.draws - drawsBefore, 2u) << "one draw per sheet in use";

    // One of the last characters rasterised went on the second sheet and draws from it alone.
    bool drawnFromSecond = false;
    for (size_t i = all.size() - 6; i < all.size() && !drawnFromSecond; ++i) {
        gputest::beginTestFrame();
        beginTextFrame(mono.font);
        drawText(mono.font, all.substr(i, 1), size, 10, 10, 0xFFFFFFFFu, 0);
        const uint64_t drawsAlone = gpu::counters.draws;
        flushText(mono.font);
        const Image image = gputest::endTestFrame();
        if (mono.font.textGeometry.quads.size() != 1 || mono.font.textGeometry.quads[0].sheet != 1) continue;
        drawnFromSecond = true;
        EXPECT_EQ(gpu::counters.draws - drawsAlone, 1u);
        EXPECT_FALSE(texttest::inkBox(image).empty());
    }
    EXPECT_TRUE(drawnFromSecond);
}

// Once every sheet is full the atlas starts afresh after the frame: text goes on showing, and the
// restart is said once.
TEST_F(TextWrapper, AFullAtlasStartsAfreshAndTextKeepsShowing) {
    texttest::OwnFont mono(L"Consolas");
    ASSERT_EQ(mono.status, kStatusOk);
    std::wstring all;
    for (wchar_t c = L'!'; c <= L'~'; ++c) all += c;
    const uint64_t restartsBefore = gpu::fontCounters.atlasRestarts;
    testing::internal::CaptureStderr();
    // Each size is new glyphs: the sheets fill up within a few dozen sizes.
    int frames = 0;
    for (float size = 150; gpu::fontCounters.atlasRestarts == restartsBefore && frames < 60; size += 10, ++frames)
        drawFrame(mono.font, {{all.c_str(), 0}}, 0, size);
    ASSERT_EQ(gpu::fontCounters.atlasRestarts, restartsBefore + 1) << "the atlas never filled";
    for (float size = 20; size < 60; size += 10) {
        const Image image = drawFrame(mono.font, {{L"still here", 10}}, 100, size);
        EXPECT_FALSE(texttest::inkBox(image).empty()) << "text at size " << size << " after the restart";
    }
    // Filling it once more restarts it again, without a second message.
    for (float size = 150; gpu::fontCounters.atlasRestarts == restartsBefore + 1 && frames < 120; size += 10, ++frames)
        drawFrame(mono.font, {{all.c_str(), 0}}, 0, size);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gpu::fontCounters.atlasRestarts, restartsBefore + 2);
    size_t said = 0;
    for (size_t at = errors.find("starts afresh"); at != std::string::npos; at = errors.find("starts afresh", at + 1))
        ++said;
    EXPECT_EQ(said, 1u) << errors;
}

// A glyph larger than a sheet is drawn, scaled up from a smaller bitmap, rather than dropped.
TEST_F(TextWrapper, AGlyphLargerThanASheetIsDrawnScaled) {
    texttest::OwnFont mono(L"Consolas");
    ASSERT_EQ(mono.status, kStatusOk);
    const Image image = drawFrame(mono.font, {{L"\x2588", -100}}, -600, 1500);
    ASSERT_EQ(mono.font.textGeometry.quads.size(), 1u);
    const gpu::GlyphQuad& quad = mono.font.textGeometry.quads[0];
    EXPECT_GT(quad.bottom - quad.top, float(gpu::kAtlasSheetSize));
    const texttest::InkBox ink = texttest::inkBox(image);
    ASSERT_FALSE(ink.empty());
    EXPECT_LT(ink.left, 10);
    EXPECT_GT(ink.right, gputest::kWidth - 10);
}

// Text far outside the target costs no quads; text across an edge keeps only what shows.
TEST_F(TextWrapper, GlyphsOutsideTheTargetAreLeftOut) {
    texttest::OwnFont mono(L"Consolas");
    ASSERT_EQ(mono.status, kStatusOk);
    const std::wstring line(2000, L'x');
    struct Case {
        float x, y;
        size_t fewest, most;  // quads
    };
    const Case cases[] = {
        {5000, 50, 0, 0},     // right of the target
        {10, 5000, 0, 0},     // below it
        {10, -500, 0, 0},     // above it
        {-1e6f, 50, 0, 0},    // wholly left of it
        {-9000, 50, 20, 50},  // its tail reaches in: about a target's width of glyphs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        const Image image = drawFrame(mono.font, {{line.c_str(), c.x}}, c.y, 16);
        const size_t quads = mono.font.textGeometry.quads.size();
        EXPECT_GE(quads, c.fewest);
        EXPECT_LE(quads, c.most);
        EXPECT_EQ(texttest::inkBox(image).empty(), c.most == 0);
    }
}

// One frame with a huge amount of text must not leave the staging storage that large for ever.
TEST_F(TextWrapper, StorageGrownForOneHugeFrameIsGivenBack) {
    texttest::OwnFont mono(L"Consolas");
    ASSERT_EQ(mono.status, kStatusOk);
    auto frame = [&](int draws, const std::wstring& text) {
        gputest::beginTestFrame();
        beginTextFrame(mono.font);
        for (int i = 0; i < draws; ++i) drawText(mono.font, text, 16, 0, float(i % 200), 0xFFFFFFFFu, 0);
        flushText(mono.font);
    };
    frame(2500, L"0123456789abcdefghij");
    const size_t hugeQuads = mono.font.textGeometry.quads.capacity();
    const uint32_t hugeBuffer = mono.font.fontWrapper->pipeline.vertexBuffer.desc.byteWidth;
    ASSERT_GE(hugeQuads, 40000u);
    for (int i = 0; i < 250; ++i) frame(1, L"short");
    EXPECT_LE(mono.font.textGeometry.quads.capacity(), hugeQuads / 8);
    EXPECT_LE(mono.font.fontWrapper->pipeline.vertexBuffer.desc.byteWidth, hugeBuffer / 4);

    // A cache entry that held a very long text gives its room back when its text changes.
    frame(1, std::wstring(100000, L'y'));
    frame(1, L"short");
    const TextLayoutEntry& entry = mono.font.layoutCache[0];
    EXPECT_LT(entry.text.capacity(), 1000u);
    EXPECT_LT(entry.layout.text.capacity(), 1000u);
    EXPECT_LT(entry.layout.glyphs.capacity(), 1000u);
}
