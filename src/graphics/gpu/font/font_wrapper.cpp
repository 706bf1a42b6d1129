// Font wrappers: one family's atlas and pipeline; turning shaped layouts into glyph quads, and
// drawing, flushing and measuring.
#include "graphics/gpu/font/font_internal.h"
#include "platform/platform.h"

#include <algorithm>
#include <cmath>

namespace gpu {

// Resolves font families to faces, turns shaped text into textured quads, and draws or measures
// it. A layout is shaped and placed in its box, its glyphs are looked up in the wrapper's atlas,
// and the resulting quads collect in a geometry; drawGeometry uploads pending atlas rows before
// drawing them. Quads hold atlas coordinates, so a geometry must be drawn before a full atlas
// restarts, which drawGeometry does as its last step. Measuring shares the layout steps but uses
// neither atlas nor device.
FontCounters fontCounters;

namespace {

// Rounds to the nearest 1/64 pixel: 13.3 gives 851. The cap at 4096 pixels yields at most 262144,
// which fits the 24 bits glyphKey keeps for the size; the floor of 1 keeps tiny sizes from
// becoming zero.
uint32_t sizeIn64ths(float size) {
    const long value = std::lround(std::min(size, 4096.0f) * 64.0f);
    return static_cast<uint32_t>(std::max(1L, value));
}

// Glyph pens land on whole pixels, so a glyph's ink looks the same wherever it is drawn.
float snap(float value) { return std::floor(value + 0.5f); }

}  // namespace

// A linear search over exact matches of family and style. The returned pointer stays good as more
// faces are added, because the factory holds each face through a unique_ptr.
FontFace* resolveFace(FontFactory& factory, std::wstring_view family, uint16_t weight, bool italic, uint8_t stretch) {
    for (const FamilyBinding& binding : factory.bindings)
        if (binding.weight == weight && binding.italic == italic && binding.stretch == stretch &&
            binding.family == family)
            return binding.face;
    FontFace* face = nullptr;
    if (!family.empty() && family.find(L'\0') == std::wstring_view::npos)
        face = openFamily(factory, family, weight, italic, stretch);
    // Failures are stored too, as a null face, so a family that is not found is not looked up
    // again for every layout.
    factory.bindings.push_back({std::wstring(family), weight, italic, stretch, face});
    return face;
}

Status createFontWrapper(FontFactory* factory, Device* deviceRef, const wchar_t* family, FontWrapper*& out) {
    if (!factory || !family) return kStatusInvalidArgument;
    if (!deviceRef || !deviceRef->created) return kStatusInvalidCall;
    FontFace* face = resolveFace(*factory, family, 400, false, 5);
    if (!face) return kStatusNoFont;
    auto wrapper = std::make_unique<FontWrapper>();
    wrapper->factory = factory;
    wrapper->family = family;
    wrapper->face = face;
    // From here a failure returns with out untouched, and the unique_ptr deletes the wrapper.
    if (Status status = createTextFormat(factory, family, 400, false, 5, 16.0f, L"", wrapper->defaultFormat);
        failed(status))
        return status;
    if (Status status = createTextPipeline(wrapper->pipeline); failed(status)) return status;
    // The status can be ignored: this fails only for a null factory, which was refused above.
    createTextGeometry(factory, wrapper->scratchGeometry);
    out = wrapper.release();
    return kStatusOk;
}

// The factory and the face are only borrowed, so they outlive the wrapper.
void releaseFontWrapper(FontWrapper* wrapper) {
    if (!wrapper) return;
    releaseAtlas(wrapper->atlas);
    releaseTextPipeline(wrapper->pipeline);
    delete wrapper;
}

FontFactory* getLayoutFactory(const FontWrapper* wrapper) { return wrapper ? wrapper->factory : nullptr; }

std::wstring resolvedFamily(const FontWrapper* wrapper) {
    return wrapper && wrapper->face ? wrapper->face->family : std::wstring();
}

// Appends to the geometry without clearing it, so several layouts can share one draw.
void analyzeTextLayout(FontWrapper* wrapper, Context* deviceContext, TextLayout& layout, float x, float y,
                       uint32_t colour, uint32_t flags, TextGeometry& geometry) {
    if (!wrapper || !shapeTextLayout(layout)) return;
    const TextRect box = layoutBounds(layout, x, y);
    // Half the line gap above the ascent, half below the descent.
    const float baseline = box.top + layout.lineGap * 0.5f + layout.ascent;
    const uint32_t size64 = sizeIn64ths(layout.fontSize);
    constexpr float kTexel = 1.0f / float(kAtlasSheetSize);
    // Glyphs wholly outside the target cost nothing: those whose pen is far off are skipped
    // before the atlas look-up (no glyph's ink reaches four ems from its pen), the rest once
    // their quad is known.
    uint32_t targetWidth = 0, targetHeight = 0;
    if (device.created) boundTargetSize(targetWidth, targetHeight);
    // With no device or an unknown target size nothing is culled, and the quads are still
    // collected.
    const bool cull = device.created && targetWidth > 0 && targetHeight > 0;
    const float width = float(targetWidth), height = float(targetHeight);
    const float reach = 4.0f * layout.fontSize;
    for (const PlacedGlyph& placed : layout.glyphs) {
        const float penX = snap(box.left + placed.x);
        // The baseline rounds down the page so ink reaching the ascent stays inside the box.
        const float penY = std::ceil(baseline + placed.y - 0.001f);
        // At size 16 the reach is 64 pixels, so a pen at x = -70 is skipped without rasterising
        // its glyph.
        if (cull && (penX + reach < 0 || penX - reach > width || penY + reach < 0 || penY - reach > height)) continue;
        const AtlasGlyph& glyph = atlasGlyph(wrapper->atlas, *layout.face, placed.glyph, size64);
        // A glyph refused by a full atlas is left out here, and its cached entry keeps it out
        // until the atlas restarts.
        if (!glyph.drawable || glyph.width == 0) continue;
        GlyphQuad quad;
        // The bitmap's offsets and extent are in texels, so both are multiplied by the scale: at
        // scale 2, a bitmap 500 texels wide covers 1000 pixels.
        quad.left = penX + float(glyph.left) * glyph.scale;
        quad.top = penY - float(glyph.top) * glyph.scale;
        quad.right = quad.left + float(glyph.width) * glyph.scale;
        quad.bottom = quad.top + float(glyph.height) * glyph.scale;
        if (cull && (quad.right <= 0 || quad.left >= width || quad.bottom <= 0 || quad.top >= height)) continue;
        quad.u0 = float(glyph.x) * kTexel;
        quad.v0 = float(glyph.y) * kTexel;
        quad.u1 = float(glyph.x + glyph.width) * kTexel;
        quad.v1 = float(glyph.y + glyph.height) * kTexel;
        quad.colour = colour;
        quad.sheet = glyph.sheet;
        geometry.quads.push_back(quad);
    }
    if (deviceContext && !(flags & kTextNoFlush)) flush(wrapper, deviceContext);
}

// If an update fails, the sheet's dirty rows stay marked and the next flush tries them again.
void flush(FontWrapper* wrapper, Context*) {
    if (!wrapper || !device.created || !atlasHasPendingUploads(wrapper->atlas)) return;
    uploadAtlas(wrapper->atlas);
}

void drawGeometry(FontWrapper* wrapper, Context* deviceContext, const TextGeometry& geometry, const TextRect* clip,
                  const float* transform, uint32_t) {
    if (!wrapper) return;
    if (device.created && !geometry.quads.empty() && !clip && !transform) {
        // Glyphs added without a flush are still shown in this frame.
        flush(wrapper, deviceContext);
        drawTextQuads(wrapper->pipeline, wrapper->atlas, geometry);
    }
    // The frame's quads are drawn: a full atlas may start afresh now.
    if (restartAtlasIfFull(wrapper->atlas) && !wrapper->atlasRestartLogged) {
        // Only the message is limited to once per wrapper; the restart is evaluated first in the
        // condition and happens whenever the atlas is full.
        wrapper->atlasRestartLogged = true;
        platform::printError(L"The glyph atlas of \"" + wrapper->family +
                             L"\" was full and starts afresh; "
                             L"glyphs are rasterised again as they are drawn.");
    }
}

void drawString(FontWrapper* wrapper, Context* deviceContext, std::wstring_view text, float size, float x, float y,
                uint32_t colour, uint32_t flags) {
    if (!wrapper || text.empty()) return;
    TextLayout& layout = wrapper->scratchLayout;
    if (failed(createTextLayout(wrapper->factory, text, wrapper->defaultFormat, 0, 0, layout))) return;
    setWordWrapping(layout, WordWrapping::NoWrap);
    if (flags & kTextCentre) {
        setParagraphAlignment(layout, ParagraphAlignment::Centre);
        setTextAlignment(layout, TextAlignment::Centre);
    }
    setFontSize(layout, size);
    clearTextGeometry(wrapper->scratchGeometry);
    // The flush is held back because drawGeometry does it just before drawing.
    analyzeTextLayout(wrapper, deviceContext, layout, x, y, colour, flags | kTextNoFlush, wrapper->scratchGeometry);
    drawGeometry(wrapper, deviceContext, wrapper->scratchGeometry, nullptr, nullptr, flags);
}

// Works in the factory's scratch format and layout, which the next measurement overwrites,
// whichever wrapper makes it.
TextRect measureString(FontWrapper* wrapper, std::wstring_view text, const wchar_t* family, float size,
                       const TextRect& layoutRect, uint32_t flags) {
    const TextRect empty{layoutRect.left, layoutRect.top, layoutRect.left, layoutRect.top};
    if (!wrapper) return empty;
    TextFormat& format = wrapper->factory->measureFormat;
    format.family.assign(family && *family ? family : wrapper->family.c_str());
    format.size = size;
    TextLayout& layout = wrapper->factory->measureLayout;
    // An inverted rectangle counts as zero wide or high, since createTextLayout refuses a negative
    // box.
    const float width = std::max(0.0f, layoutRect.right - layoutRect.left);
    const float height = std::max(0.0f, layoutRect.bottom - layoutRect.top);
    if (failed(createTextLayout(wrapper->factory, text, format, width, height, layout))) return empty;
    setWordWrapping(layout, WordWrapping::NoWrap);
    if (flags & kTextCentre) {
        setParagraphAlignment(layout, ParagraphAlignment::Centre);
        setTextAlignment(layout, TextAlignment::Centre);
    }
    // Checked before layoutBounds, which would otherwise place a zero-sized box by the alignment,
    // such as at the rectangle's centre, instead of its corner.
    if (!shapeTextLayout(layout)) return empty;
    return layoutBounds(layout, layoutRect.left, layoutRect.top);
}

}  // namespace gpu
