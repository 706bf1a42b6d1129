// Font wrappers: one family's atlas and pipeline; turning shaped layouts into glyph quads, and
// drawing, flushing and measuring.
#include "graphics/platform/font_internal.h"

#include <algorithm>
#include <cmath>

namespace gpu {

namespace {

// Turns a pixel size into whole 64ths for the atlas lookup: 16 gives 1024 and 13.3 gives 851.
// Sizes above 4096 count as 4096, and zero or negative sizes give 1, so the result is never 0.
uint32_t sizeIn64ths(float size) {
    const long value = std::lround(std::min(size, 4096.0f) * 64.0f);
    return static_cast<uint32_t>(std::max(1L, value));
}

// Glyph pens land on whole pixels, so a glyph's ink looks the same wherever it is drawn.
float snap(float value) { return std::floor(value + 0.5f); }

}  // namespace

// Needs a created device. out is written only after every step has succeeded; on an earlier return
// the unique_ptr frees the half-built wrapper and the caller's pointer keeps its value.
Status createFontWrapper(FontFactory* factory, Device* deviceRef, const wchar_t* family, FontWrapper*& out) {
    if (!factory || !family) return kStatusInvalidArgument;
    if (!deviceRef || !deviceRef->created) return kStatusInvalidCall;
    // The same 400, false and 5 go to createTextFormat below, so the face and the default format
    // are asked for alike.
    FontFace* face = resolveFace(*factory, family, 400, false, 5);
    if (!face) return kStatusNoFont;
    auto wrapper = std::make_unique<FontWrapper>();
    wrapper->factory = factory;
    wrapper->family = family;
    wrapper->face = face;
    // The 16 is only a starting size: drawString sets the real one on each layout.
    if (Status status = createTextFormat(factory, family, 400, false, 5, 16.0f, L"", wrapper->defaultFormat);
        failed(status))
        return status;
    if (Status status = createTextPipeline(wrapper->pipeline); failed(status)) return status;
    createTextGeometry(factory, wrapper->scratchGeometry);
    out = wrapper.release();
    return kStatusOk;
}

// Frees what the wrapper owns, atlas and pipeline before the object that holds them. The factory
// and the face are only pointed to and stay alive.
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

// Appends to geometry without clearing it, so several layouts can be collected and drawn together.
// A layout that cannot be shaped adds nothing.
void analyzeTextLayout(FontWrapper* wrapper, Context* deviceContext, TextLayout& layout, float x, float y, uint32_t colour,
                       uint32_t flags, TextGeometry& geometry) {
    if (!wrapper || !shapeTextLayout(layout)) return;
    const TextRect box = layoutBounds(layout, x, y);
    // Half the line gap above the ascent, half below the descent.
    const float baseline = box.top + layout.lineGap * 0.5f + layout.ascent;
    const uint32_t size64 = sizeIn64ths(layout.fontSize);
    // Scales atlas pixels to texture coordinates: pixel kAtlasSheetSize becomes 1.
    constexpr float kTexel = 1.0f / float(kAtlasSheetSize);
    for (const PlacedGlyph& placed : layout.glyphs) {
        // The lookup may put a new glyph into the atlas, which is why an upload has to come before
        // the draw.
        const AtlasGlyph& glyph = atlasGlyph(wrapper->atlas, *layout.face, placed.glyph, size64);
        // Glyphs without ink, such as spaces, need no quad; the gap remains because placed.x
        // already holds each glyph's own position.
        if (!glyph.drawable || glyph.width == 0) continue;
        GlyphQuad quad;
        // The pen is snapped before the bitmap's offset is added: 10.4 goes to 10 and 10.5 to 11.
        // Below, the 0.001 absorbs float noise, so a baseline of 20.0004 gives 20, not 21.
        quad.left = snap(box.left + placed.x) + float(glyph.left);
        // The baseline rounds down the page so ink reaching the ascent stays inside the box.
        quad.top = std::ceil(baseline + placed.y - 0.001f) - float(glyph.top);
        quad.right = quad.left + float(glyph.width);
        quad.bottom = quad.top + float(glyph.height);
        quad.u0 = float(glyph.x) * kTexel;
        quad.v0 = float(glyph.y) * kTexel;
        quad.u1 = float(glyph.x + glyph.width) * kTexel;
        quad.v1 = float(glyph.y + glyph.height) * kTexel;
        quad.colour = colour;
        // writeTextVertices groups the quads by this sheet number.
        quad.sheet = glyph.sheet;
        geometry.quads.push_back(quad);
    }
    if (deviceContext && !(flags & kTextNoFlush)) flush(wrapper, deviceContext);
}

// Costs nothing when no glyph is waiting, so callers may flush freely.
void flush(FontWrapper* wrapper, Context*) {
    if (!wrapper || !device.created || !atlasHasPendingUploads(wrapper->atlas)) return;
    uploadAtlas(wrapper->atlas);
}

// Draws only with a created device, at least one quad, and null for both clip and transform.
void drawGeometry(FontWrapper* wrapper, Context* deviceContext, const TextGeometry& geometry, const TextRect* clip,
                  const float* transform, uint32_t) {
    if (!wrapper || !device.created || geometry.quads.empty() || clip || transform) return;
    // Glyphs added without a flush are still shown in this frame.
    flush(wrapper, deviceContext);
    drawTextQuads(wrapper->pipeline, wrapper->atlas, geometry);
}

// Works in the wrapper's scratch layout and geometry, so each call overwrites the last one's and
// issues its own draw.
void drawString(FontWrapper* wrapper, Context* deviceContext, std::wstring_view text, float size, float x, float y,
                uint32_t colour, uint32_t flags) {
    if (!wrapper || text.empty()) return;
    TextLayout& layout = wrapper->scratchLayout;
    // The 0 x 0 box makes (x, y) the anchor: centring puts the text's middle there.
    if (failed(createTextLayout(wrapper->factory, text, wrapper->defaultFormat, 0, 0, layout))) return;
    setWordWrapping(layout, WordWrapping::NoWrap);
    if (flags & kTextCentre) {
        setParagraphAlignment(layout, ParagraphAlignment::Centre);
        setTextAlignment(layout, TextAlignment::Centre);
    }
    setFontSize(layout, size);
    clearTextGeometry(wrapper->scratchGeometry);
    // kTextNoFlush avoids a second flush, since drawGeometry does one itself.
    analyzeTextLayout(wrapper, deviceContext, layout, x, y, colour, flags | kTextNoFlush, wrapper->scratchGeometry);
    drawGeometry(wrapper, deviceContext, wrapper->scratchGeometry, nullptr, nullptr, flags);
}

// Every failure returns an empty rectangle at layoutRect's top-left corner.
TextRect measureString(FontWrapper* wrapper, std::wstring_view text, const wchar_t* family, float size,
                       const TextRect& layoutRect, uint32_t flags) {
    const TextRect empty{layoutRect.left, layoutRect.top, layoutRect.left, layoutRect.top};
    if (!wrapper) return empty;
    // Format and layout belong to the factory, so all its wrappers share them and each measurement
    // overwrites the previous one.
    TextFormat& format = wrapper->factory->measureFormat;
    format.family.assign(family && *family ? family : wrapper->family.c_str());
    format.size = size;
    TextLayout& layout = wrapper->factory->measureLayout;
    // An inverted rectangle counts as empty: left 50 and right 20 give width 0.
    const float width = std::max(0.0f, layoutRect.right - layoutRect.left);
    const float height = std::max(0.0f, layoutRect.bottom - layoutRect.top);
    if (failed(createTextLayout(wrapper->factory, text, format, width, height, layout))) return empty;
    setWordWrapping(layout, WordWrapping::NoWrap);
    if (flags & kTextCentre) {
        setParagraphAlignment(layout, ParagraphAlignment::Centre);
        setTextAlignment(layout, TextAlignment::Centre);
    }
    if (!shapeTextLayout(layout)) return empty;
    return layoutBounds(layout, layoutRect.left, layoutRect.top);
}

}  // namespace gpu
