// The font wrapper's back end on its own, on Linux (fontconfig, HarfBuzz, FreeType, OpenGL) and on
// Windows (DirectWrite, Direct3D 11): the families the game asks for resolve and unknown ones do
// not, advances add up, glyphs reach the atlas as coverage, and a drawn string inks the frame
// inside the box it was measured to take and nowhere else.
#include "font_test_frame.h"
#include "graphics/gpu/font/font_internal.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

class FontBackEnd : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fonttest::ensureDevice()) << "no GPU device";
        ASSERT_EQ(gpu::createFontFactory(gpu::kFontWrapperVersion, factory), kStatusOk);
    }
    void TearDown() override {
        for (gpu::FontWrapper* wrapper : wrappers) gpu::releaseFontWrapper(wrapper);
        gpu::releaseFontFactory(factory);
    }
    // A wrapper released with the test; null when the family does not resolve.
    gpu::FontWrapper* wrap(const wchar_t* family) {
        gpu::FontWrapper* wrapper = nullptr;
        if (failed(gpu::createFontWrapper(factory, &gpu::device, family, wrapper))) return nullptr;
        wrappers.push_back(wrapper);
        return wrapper;
    }
    float advance(gpu::FontWrapper* wrapper, std::wstring_view text, float size) {
        const gpu::TextRect box = gpu::measureString(wrapper, text, nullptr, size, {}, 0);
        return box.right - box.left;
    }

    gpu::FontFactory* factory = nullptr;
    std::vector<gpu::FontWrapper*> wrappers;
};

bool sameColour(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

TEST_F(FontBackEnd, TheGamesFamiliesResolveAndUnknownOnesAreNoFont) {
    struct Case {
        const wchar_t* family;
        Status status;
        std::vector<std::wstring> acceptable;  // resolved family names: the font or its stand-ins
    };
    const Case cases[] = {
        {L"Arial", kStatusOk, {L"Arial", L"Liberation Sans", L"Arimo"}},
        {L"Consolas", kStatusOk, {L"Consolas", L"DejaVu Sans Mono", L"Liberation Mono"}},
        {L"No Such Family 4711", gpu::kStatusNoFont, {}},
        {L"", gpu::kStatusNoFont, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::toUtf8(c.family));
        gpu::FontWrapper* wrapper = nullptr;
        EXPECT_EQ(gpu::createFontWrapper(factory, &gpu::device, c.family, wrapper), c.status);
        if (!wrapper) continue;
        wrappers.push_back(wrapper);
        const std::wstring resolved = gpu::resolvedFamily(wrapper);
        EXPECT_NE(std::find(c.acceptable.begin(), c.acceptable.end(), resolved), c.acceptable.end())
            << platform::toUtf8(resolved);
    }
    // Measuring in a family that resolves to nothing gives an empty box at the corner.
    gpu::FontWrapper* arial = wrap(L"Arial");
    ASSERT_NE(arial, nullptr);
    const gpu::TextRect none = gpu::measureString(arial, L"text", L"No Such Family 4711", 16, {5, 7, 50, 50}, 0);
    EXPECT_EQ(none.left, 5);
    EXPECT_EQ(none.right, 5);
    EXPECT_EQ(none.top, 7);
    EXPECT_EQ(none.bottom, 7);
}

TEST_F(FontBackEnd, AdvancesArePositiveAddUpAndAreEvenInTheMonospacedFamily) {
    gpu::FontWrapper* arial = wrap(L"Arial");
    gpu::FontWrapper* consolas = wrap(L"Consolas");
    ASSERT_NE(arial, nullptr);
    ASSERT_NE(consolas, nullptr);

    struct Run {
        gpu::FontWrapper* wrapper;
        const wchar_t* first;
        const wchar_t* second;
        float size;
    };
    const Run runs[] = {
        {arial, L"a", L"b", 16},         {arial, L"Frame ", L"time", 13.5f},
        {consolas, L"ok", L"no", 12},    {consolas, L"[12:00:01] ", L"spawn box", 12},
        {consolas, L"x", L"\x2588", 20},  // a block, as the console's cursor
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(platform::toUtf8(std::wstring(r.first) + L"|" + r.second));
        const float first = advance(r.wrapper, r.first, r.size), second = advance(r.wrapper, r.second, r.size);
        EXPECT_GT(first, 0.2f * r.size);
        EXPECT_GT(second, 0.2f * r.size);
        EXPECT_LT(first, r.size * float(std::wcslen(r.first)));
        EXPECT_FLOAT_EQ(advance(r.wrapper, std::wstring(r.first) + r.second, r.size), first + second);
        const gpu::TextRect box = gpu::measureString(r.wrapper, r.first, nullptr, r.size, {}, 0);
        EXPECT_GE(box.bottom - box.top, r.size) << "the line box holds the ascent and the descent";
        EXPECT_LT(box.bottom - box.top, 1.5f * r.size);
    }

    const float cell = advance(consolas, L"m", 14);
    for (const wchar_t* glyph : {L"i", L"W", L".", L" ", L"0"})
        EXPECT_FLOAT_EQ(advance(consolas, glyph, 14), cell) << platform::toUtf8(glyph);
    EXPECT_GT(advance(arial, L"W", 14), 2 * advance(arial, L"i", 14)) << "a proportional font";
    // Line ends and tabs take no room on the one line.
    EXPECT_FLOAT_EQ(advance(arial, L"ab\n", 16), advance(arial, L"ab", 16));
}

TEST_F(FontBackEnd, GlyphsReachTheAtlasAsAntialiasedCoverageAtTheirPen) {
    gpu::FontWrapper* arial = wrap(L"Arial");
    ASSERT_NE(arial, nullptr);
    const float size = 32;
    gpu::TextFormat format;
    ASSERT_EQ(gpu::createTextFormat(factory, L"Arial", 400, false, 5, size, L"", format), kStatusOk);
    gpu::TextLayout layout;
    ASSERT_EQ(gpu::createTextLayout(factory, L"Ag ", format, 0, 0, layout), kStatusOk);
    ASSERT_TRUE(gpu::shapeTextLayout(layout));
    ASSERT_EQ(layout.glyphs.size(), 3u);

    struct Expected {
        float minTop, maxTop;  // ems above the baseline
        bool descends;
    };
    const Expected expected[2] = {{0.6f, 0.8f, false}, {0.45f, 0.65f, true}};  // A, g
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "A" : "g");
        const gpu::AtlasGlyph& glyph = gpu::atlasGlyph(arial->atlas, *layout.face, layout.glyphs[i].glyph, 32 * 64);
        ASSERT_TRUE(glyph.drawable);
        ASSERT_GT(glyph.width, size / 4);
        ASSERT_GT(glyph.height, size / 4);
        EXPECT_GE(glyph.top, expected[i].minTop * size - 1);
        EXPECT_LE(glyph.top, expected[i].maxTop * size + 1);
        EXPECT_EQ(glyph.top - glyph.height < -2, expected[i].descends);
        EXPECT_GE(glyph.left, -2);
        EXPECT_LT(glyph.left, size / 4);

        const gpu::AtlasSheet& sheet = arial->atlas.sheets[glyph.sheet];
        auto coverage = [&](int x, int y) { return sheet.coverage[size_t(y) * gpu::kAtlasSheetSize + x]; };
        int solid = 0, edge = 0;
        for (int y = glyph.y; y < glyph.y + glyph.height; ++y)
            for (int x = glyph.x; x < glyph.x + glyph.width; ++x) {
                solid += coverage(x, y) >= 250;
                edge += coverage(x, y) > 0 && coverage(x, y) < 250;
            }
        EXPECT_GT(solid, 20) << "the stems are fully covered";
        EXPECT_GT(edge, 10) << "the edges are antialiased";
        // The padding around the glyph stays clear, so bilinear sampling never bleeds.
        int padding = 0;
        for (int x = glyph.x - 1; x <= glyph.x + glyph.width; ++x)
            padding += coverage(x, glyph.y - 1) + coverage(x, glyph.y + glyph.height);
        EXPECT_EQ(padding, 0);
    }
    // A space takes room and no atlas texels.
    const gpu::AtlasGlyph& space = gpu::atlasGlyph(arial->atlas, *layout.face, layout.glyphs[2].glyph, 32 * 64);
    EXPECT_TRUE(space.drawable);
    EXPECT_EQ(space.width, 0);
    EXPECT_GT(layout.glyphs[2].x, layout.glyphs[1].x);
}

TEST_F(FontBackEnd, ADrawnStringInksItsMeasuredBoxAndNothingElse) {
    gpu::FontWrapper* consolas = wrap(L"Consolas");
    ASSERT_NE(consolas, nullptr);
    struct Case {
        const wchar_t* text;
        float size, x, y;
        uint32_t flags;
        uint32_t colour;  // 0xAABBGGRR
    };
    const Case cases[] = {
        {L"Hi", 16, 6, 4, 0, 0xFFFFFFFFu},
        {L"\x2588", 20, 32, 24, gpu::kTextCentre, 0xFF00FF00u},  // a block, centred on the point
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::toUtf8(c.text));
        fonttest::beginFrame();
        const fonttest::Frame before = fonttest::endFrame();
        fonttest::beginFrame();
        gpu::drawString(consolas, &gpu::context, c.text, c.size, c.x, c.y, c.colour, c.flags);
        const fonttest::Frame after = fonttest::endFrame();
        ASSERT_EQ(after.rgba.size(), before.rgba.size());
        ASSERT_FALSE(after.rgba.empty());

        const gpu::TextRect box = gpu::measureString(consolas, c.text, nullptr, c.size, {c.x, c.y, c.x, c.y}, c.flags);
        int inked = 0, strays = 0, brightest = 0;
        for (int row = 0; row < after.height; ++row)
            for (int column = 0; column < after.width; ++column) {
                if (sameColour(after.at(column, row), before.at(column, row))) continue;
                const bool inside =
                    column >= box.left - 2 && column < box.right + 2 && row >= box.top - 2 && row < box.bottom + 2;
                (inside ? inked : strays) += 1;
                const uint8_t* p = after.at(column, row);
                brightest = std::max(brightest, c.colour == 0xFFFFFFFFu ? int(p[0]) : int(p[1]));
            }
        EXPECT_GT(inked, int(c.size)) << "the text shows";
        EXPECT_EQ(strays, 0) << "ink outside the measured box";
        EXPECT_GE(brightest, 250) << "full coverage shows the text's own colour";
    }
}

// Glyphs drawn from a second atlas sheet: its texture is made, filled and sampled on its own.
TEST_F(FontBackEnd, GlyphsBeyondOneSheetDrawFromTheSecond) {
    gpu::FontWrapper* consolas = wrap(L"Consolas");
    ASSERT_NE(consolas, nullptr);
    gpu::TextFormat format;
    ASSERT_EQ(gpu::createTextFormat(factory, L"Consolas", 400, false, 5, 150, L"", format), kStatusOk);
    gpu::TextLayout layout;
    gpu::TextGeometry geometry;
    ASSERT_EQ(gpu::createTextGeometry(factory, geometry), kStatusOk);
    // Every printable ASCII character at a size where a sheet holds only a few dozen of them.
    std::wstring all;
    for (wchar_t c = L'!'; c <= L'~'; ++c) all += c;
    // One by one at the corner: a whole line would run far off the target, where glyphs are culled.
    for (wchar_t c : all) {
        ASSERT_EQ(gpu::createTextLayout(factory, std::wstring(1, c), format, 0, 0, layout), kStatusOk);
        gpu::analyzeTextLayout(consolas, &gpu::context, layout, 0, 0, 0xFFFFFFFFu, 0, geometry);
    }
    ASSERT_EQ(consolas->atlas.sheets.size(), 2u);

    // One of the last characters rasterised went on the second sheet; drawn alone, high enough
    // for its ink to reach the top of the target.
    bool drawnFromSecond = false;
    for (size_t i = all.size() - 6; i < all.size() && !drawnFromSecond; ++i) {
        fonttest::beginFrame();
        const fonttest::Frame before = fonttest::endFrame();
        fonttest::beginFrame();
        ASSERT_EQ(gpu::createTextLayout(factory, all.substr(i, 1), format, 0, 0, layout), kStatusOk);
        gpu::clearTextGeometry(geometry);
        gpu::analyzeTextLayout(consolas, &gpu::context, layout, 2, -60, 0xFFFFFFFFu, 0, geometry);
        if (geometry.quads.size() != 1 || geometry.quads[0].sheet != 1) continue;
        drawnFromSecond = true;
        const uint64_t draws = gpu::fontCounters.textDraws;
        gpu::drawGeometry(consolas, &gpu::context, geometry, nullptr, nullptr, 0);
        const fonttest::Frame after = fonttest::endFrame();
        EXPECT_EQ(gpu::fontCounters.textDraws, draws + 1);
        ASSERT_EQ(after.rgba.size(), before.rgba.size());
        int inked = 0;
        for (int row = 0; row < after.height; ++row)
            for (int column = 0; column < after.width; ++column)
                inked += !sameColour(after.at(column, row), before.at(column, row));
        EXPECT_GT(inked, 50) << platform::toUtf8(all.substr(i, 1));
    }
    EXPECT_TRUE(drawnFromSecond);
}

// A glyph larger than a sheet is rasterised smaller and drawn scaled up, rather than dropped.
TEST_F(FontBackEnd, AGlyphLargerThanASheetIsDrawnScaled) {
    gpu::FontWrapper* consolas = wrap(L"Consolas");
    ASSERT_NE(consolas, nullptr);
    fonttest::beginFrame();
    gpu::drawString(consolas, &gpu::context, L"\x2588", 1500, -100, -600, 0xFFFFFFFFu, 0);
    const fonttest::Frame frame = fonttest::endFrame();
    const std::vector<gpu::GlyphQuad>& quads = consolas->scratchGeometry.quads;
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_GT(quads[0].bottom - quads[0].top, float(gpu::kAtlasSheetSize));
    ASSERT_FALSE(frame.rgba.empty());
    // The block covers the whole target.
    for (const auto& [column, row] : {std::pair{1, 1}, {frame.width - 2, frame.height - 2}, {frame.width / 2, 10}})
        EXPECT_TRUE(sameColour(frame.at(column, row), std::array<uint8_t, 3>{255, 255, 255}.data()))
            << column << ", " << row;
}

}  // namespace
