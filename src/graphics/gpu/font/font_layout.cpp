// Text formats and layouts: one line of text shaped by the font back end at one size, placed in
// its box by its alignments. A layout is shaped lazily, once after its last change, so the setters
// that follow its creation cost nothing.
#include "graphics/gpu/font/font_internal.h"

#include <cmath>

namespace gpu {

namespace {

bool validSize(float size) { return std::isfinite(size) && size > 0.0f; }

}  // namespace

Status createTextFormat(FontFactory* factory, const wchar_t* family, uint16_t weight, bool italic, uint8_t stretch,
                        float size, const wchar_t* locale, TextFormat& out) {
    if (!factory || !family || !*family || !validSize(size)) return kStatusInvalidArgument;
    out.family = family;
    out.weight = weight;
    out.italic = italic;
    out.stretch = stretch;
    out.size = size;
    out.locale = locale ? locale : L"";
    return kStatusOk;
}

namespace {
constexpr size_t kGeometryRoom = 1024;           // quads
constexpr uint32_t kGeometryTrimInterval = 120;  // clears, about two seconds of frames
}  // namespace

Status createTextGeometry(FontFactory* factory, TextGeometry& out) {
    if (!factory) return kStatusInvalidArgument;
    out.quads.clear();
    out.quads.reserve(kGeometryRoom);
    out.created = true;
    return kStatusOk;
}

void clearTextGeometry(TextGeometry& geometry) {
    // Trimmed to the largest frame of a while, not to the last one, so that text that comes and
    // goes does not reallocate every time it does.
    geometry.recentPeak = std::max(geometry.recentPeak, geometry.quads.size());
    geometry.quads.clear();
    if (++geometry.clearsSinceTrim < kGeometryTrimInterval) return;
    trimCapacity(geometry.quads, std::max(geometry.recentPeak, kGeometryRoom));
    geometry.recentPeak = 0;
    geometry.clearsSinceTrim = 0;
}

Status createTextLayout(FontFactory* factory, std::wstring_view text, const TextFormat& format, float maxWidth,
                        float maxHeight, TextLayout& out) {
    if (!factory || !validSize(format.size) || !(maxWidth >= 0.0f) || !(maxHeight >= 0.0f))
        return kStatusInvalidArgument;
    // A reused layout keeps its storage; room for short texts up front means a label whose
    // number gains a digit does not allocate again.
    constexpr size_t kMinimumRoom = 32;
    if (out.text.capacity() < kMinimumRoom) out.text.reserve(kMinimumRoom);
    if (out.glyphs.capacity() < kMinimumRoom) out.glyphs.reserve(kMinimumRoom);
    out.factory = factory;
    out.text.assign(text);
    // One very long text must not leave every later layout in this place that large.
    trimCapacity(out.text, std::max(text.size(), kMinimumRoom));
    out.glyphs.clear();
    trimCapacity(out.glyphs, std::max(text.size(), kMinimumRoom));
    out.family.assign(format.family);
    out.weight = format.weight;
    out.italic = format.italic;
    out.stretch = format.stretch;
    out.fontSize = format.size;
    out.maxWidth = maxWidth;
    out.maxHeight = maxHeight;
    out.wrapping = WordWrapping::Wrap;
    out.paragraphAlignment = ParagraphAlignment::Near;
    out.textAlignment = TextAlignment::Leading;
    out.shaped = false;
    out.face = nullptr;
    out.glyphs.clear();
    out.width = out.ascent = out.descent = out.lineGap = 0;
    return kStatusOk;
}

Status setWordWrapping(TextLayout& layout, WordWrapping wrapping) {
    layout.wrapping = wrapping;
    return kStatusOk;
}

Status setParagraphAlignment(TextLayout& layout, ParagraphAlignment alignment) {
    layout.paragraphAlignment = alignment;
    return kStatusOk;
}

Status setTextAlignment(TextLayout& layout, TextAlignment alignment) {
    layout.textAlignment = alignment;
    return kStatusOk;
}

Status setFontSize(TextLayout& layout, float size) {
    if (!validSize(size)) return kStatusInvalidArgument;
    if (size != layout.fontSize) layout.shaped = false;
    layout.fontSize = size;
    return kStatusOk;
}

Status setFontFamilyName(TextLayout& layout, const wchar_t* family) {
    if (!family || !*family) return kStatusInvalidArgument;
    if (layout.family != family) {
        layout.family.assign(family);
        layout.shaped = false;
    }
    return kStatusOk;
}

bool shapeTextLayout(TextLayout& layout) {
    if (layout.shaped) return layout.face != nullptr;
    layout.shaped = true;
    layout.glyphs.clear();
    layout.width = layout.ascent = layout.descent = layout.lineGap = 0;
    layout.face = layout.factory
                      ? resolveFace(*layout.factory, layout.family, layout.weight, layout.italic, layout.stretch)
                      : nullptr;
    if (!layout.face) return false;
    FontFace& face = *layout.face;
    const float emScale = layout.fontSize / static_cast<float>(face.unitsPerEm);
    layout.ascent = static_cast<float>(face.ascender) * emScale;
    layout.descent = static_cast<float>(face.descender) * emScale;
    layout.lineGap = static_cast<float>(face.lineGap) * emScale;
    ++fontCounters.layoutsShaped;
    if (layout.text.empty()) return true;
    shapeLine(layout);
    return true;
}

TextRect layoutBounds(TextLayout& layout, float x, float y) {
    shapeTextLayout(layout);
    const float lineHeight = layout.ascent + layout.descent + layout.lineGap;
    const TextAlignment across = layout.textAlignment;
    const ParagraphAlignment down = layout.paragraphAlignment;
    const float acrossShare = across == TextAlignment::Trailing ? 1.0f : across == TextAlignment::Centre ? 0.5f : 0.0f;
    const float downShare = down == ParagraphAlignment::Far ? 1.0f : down == ParagraphAlignment::Centre ? 0.5f : 0.0f;
    const float left = x + (layout.maxWidth - layout.width) * acrossShare;
    const float top = y + (layout.maxHeight - lineHeight) * downShare;
    return {left, top, left + layout.width, top + lineHeight};
}

}  // namespace gpu
