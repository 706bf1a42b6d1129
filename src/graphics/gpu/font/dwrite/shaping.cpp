// One line of text over DirectWrite: each character's glyph from the face's character map and its
// design advance, scaled to the size. No kerning or ligatures, unlike HarfBuzz on Linux: the text
// analyzer (GetGlyphs, GetGlyphPlacements) would bring them on Windows, but under Wine 8 its
// placements are the design advances ("AV", "To" not kerned), so nothing here could show it works.
#include "graphics/gpu/font/dwrite/dwrite_internal.h"

#include <algorithm>
#include <cmath>

namespace gpu {

static_assert(sizeof(wchar_t) == sizeof(uint16_t), "wide text is UTF-16 here");

namespace {

// The code points of UTF-16 text; a lone surrogate stands for itself (the face draws it as missing).
void decodeUtf16(std::wstring_view text, std::vector<uint32_t>& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const uint32_t unit = uint16_t(text[i]);
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size()) {
            const uint32_t next = uint16_t(text[i + 1]);
            if (next >= 0xDC00 && next < 0xE000) {
                out.push_back(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        out.push_back(unit);
    }
}

}  // namespace

void shapeLine(TextLayout& layout) {
    FontFace& face = *layout.face;
    FactoryBackend& scratch = layout.factory->backend;
    std::vector<uint32_t>& codepoints = scratch.codepoints;
    decodeUtf16(layout.text, codepoints);
    // One line only: control characters take no room and draw nothing.
    codepoints.erase(std::remove_if(codepoints.begin(), codepoints.end(), [](uint32_t c) { return c < 0x20; }),
                     codepoints.end());
    if (codepoints.empty()) return;
    std::vector<uint16_t>& glyphs = scratch.glyphIndices;
    glyphs.resize(codepoints.size());
    if (FAILED(face.backend.fontFace->GetGlyphIndices(codepoints.data(), UINT32(codepoints.size()), glyphs.data())))
        return;

    // Advances in whole 1/64 pixels at this scale, as HarfBuzz gives them on Linux.
    const int64_t scale64 = std::lround(std::min(layout.fontSize, 4096.0f) * 64.0f);
    int32_t pen = 0;
    constexpr size_t kChunk = 64;
    DWRITE_GLYPH_METRICS metrics[kChunk];
    for (size_t first = 0; first < glyphs.size(); first += kChunk) {
        const UINT32 count = UINT32(std::min(kChunk, glyphs.size() - first));
        if (FAILED(face.backend.fontFace->GetDesignGlyphMetrics(&glyphs[first], count, metrics, FALSE))) break;
        for (UINT32 i = 0; i < count; ++i) {
            layout.glyphs.push_back({glyphs[first + i], static_cast<float>(pen) / 64.0f, 0.0f});
            const int64_t advance = int64_t(metrics[i].advanceWidth) * scale64;
            pen += int32_t((advance + face.unitsPerEm / 2) / face.unitsPerEm);
        }
    }
    layout.width = static_cast<float>(pen) / 64.0f;
}

}  // namespace gpu
