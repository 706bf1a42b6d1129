// Glyphs rasterised by DirectWrite's glyph run analysis, one glyph at its pen on whole pixels.
// Grayscale antialiasing where the factory offers it (IDWriteFactory2, Wine 8 does), else the
// ClearType texture with its three subpixel samples averaged into one coverage byte, else aliased.
#include "graphics/gpu/font/dwrite/dwrite_internal.h"

#include <dwrite_2.h>

namespace gpu {

namespace {

IDWriteGlyphRunAnalysis* analyseGlyph(FaceBackend& face, uint32_t glyph, uint32_t size64) {
    const UINT16 index = UINT16(glyph);
    const FLOAT advance = 0;
    const DWRITE_GLYPH_OFFSET offset{};
    DWRITE_GLYPH_RUN run{};
    run.fontFace = face.fontFace;
    run.fontEmSize = float(size64) / 64.0f;
    run.glyphCount = 1;
    run.glyphIndices = &index;
    run.glyphAdvances = &advance;
    run.glyphOffsets = &offset;
    IDWriteGlyphRunAnalysis* analysis = nullptr;
    IDWriteFactory2* factory2 = nullptr;
    if (SUCCEEDED(face.factory->QueryInterface(__uuidof(IDWriteFactory2), reinterpret_cast<void**>(&factory2)))) {
        const HRESULT result = factory2->CreateGlyphRunAnalysis(
            &run, nullptr, DWRITE_RENDERING_MODE_NATURAL_SYMMETRIC, DWRITE_MEASURING_MODE_NATURAL,
            DWRITE_GRID_FIT_MODE_DISABLED, DWRITE_TEXT_ANTIALIAS_MODE_GRAYSCALE, 0, 0, &analysis);
        factory2->Release();
        if (SUCCEEDED(result) && analysis) return analysis;
        analysis = nullptr;
    }
    // ClearType, else aliased: the last resort still draws the text.
    for (DWRITE_RENDERING_MODE mode : {DWRITE_RENDERING_MODE_NATURAL_SYMMETRIC, DWRITE_RENDERING_MODE_ALIASED}) {
        if (SUCCEEDED(face.factory->CreateGlyphRunAnalysis(&run, 1.0f, nullptr, mode, DWRITE_MEASURING_MODE_NATURAL, 0,
                                                           0, &analysis)) &&
            analysis)
            return analysis;
        analysis = nullptr;
    }
    return nullptr;
}

bool emptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

bool renderGlyph(FontFace& face, uint32_t glyph, uint32_t size64, GlyphBitmap& out) {
    FaceBackend& backend = face.backend;
    IDWriteGlyphRunAnalysis* analysis = analyseGlyph(backend, glyph, size64);
    if (!analysis) return false;
    // An analysis has one texture type: the other one's bounds come back empty.
    DWRITE_TEXTURE_TYPE type = DWRITE_TEXTURE_ALIASED_1x1;
    RECT bounds{};
    HRESULT result = analysis->GetAlphaTextureBounds(type, &bounds);
    if (SUCCEEDED(result) && emptyRect(bounds)) {
        type = DWRITE_TEXTURE_CLEARTYPE_3x1;
        result = analysis->GetAlphaTextureBounds(type, &bounds);
    }
    out = GlyphBitmap{};
    if (FAILED(result) || emptyRect(bounds)) {
        analysis->Release();
        return SUCCEEDED(result);  // nothing to draw, e.g. a space
    }
    const uint32_t width = uint32_t(bounds.right - bounds.left), rows = uint32_t(bounds.bottom - bounds.top);
    const uint32_t samples = type == DWRITE_TEXTURE_CLEARTYPE_3x1 ? 3 : 1;
    backend.texture.resize(size_t(width) * rows * samples);
    result = analysis->CreateAlphaTexture(type, &bounds, backend.texture.data(), UINT32(backend.texture.size()));
    analysis->Release();
    if (FAILED(result)) return false;
    backend.coverage.resize(size_t(width) * rows);
    for (size_t i = 0; i < backend.coverage.size(); ++i) {
        const uint8_t* sample = &backend.texture[i * samples];
        backend.coverage[i] = samples == 1 ? sample[0] : uint8_t((sample[0] + sample[1] + sample[2] + 1) / 3);
    }
    out.pixels = backend.coverage.data();
    out.width = width;
    out.rows = rows;
    out.pitch = int32_t(width);
    out.left = bounds.left;
    out.top = -bounds.top;
    return true;
}

}  // namespace gpu
