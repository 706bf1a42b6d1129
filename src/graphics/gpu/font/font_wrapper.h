// The font wrapper: system font families resolved, text layouts shaped (one line, no wrapping),
// glyphs rasterised into a texture atlas on first use, and the text of a frame collected into a
// geometry that is drawn in one call per font. The font back end is fontconfig, HarfBuzz and
// FreeType on Linux, DirectWrite on Windows.
//
// Units and conventions: sizes are em sizes in pixels; positions are back-buffer pixels from the
// top-left corner, y downward; colours are 0xAABBGGRR (alpha in the top byte, red in the lowest).
// Creation calls return a Status (negative on failure) and leave their output untouched on failure.
// Everything runs on the thread that owns the GPU device.
#pragma once

#include "graphics/gpu/gpu.h"
#include "platform/status.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gpu {

// ---------------------------------------------------------------------------------------------
// [SECTION] Constants
// ---------------------------------------------------------------------------------------------

// The version the factory is created with; any other is refused.
constexpr uint32_t kFontWrapperVersion = 0x110F;
// No installed font answers to the family (DWRITE_E_NOFONT).
constexpr Status kStatusNoFont = statusFromUnsigned(0x88985002u);

// Text flags.
constexpr uint32_t kTextCentre = 0x1;          // centre horizontally and vertically on the point
constexpr uint32_t kTextRestoreState = 0x800;  // drawing leaves the pipeline as it found it
constexpr uint32_t kTextNoFlush = 0x1000;      // new glyphs wait for the next flush

enum class WordWrapping : uint8_t { Wrap, NoWrap };
enum class ParagraphAlignment : uint8_t { Near, Far, Centre };
enum class TextAlignment : uint8_t { Leading, Trailing, Centre };

struct TextRect {
    float left = 0, top = 0, right = 0, bottom = 0;
};

// ---------------------------------------------------------------------------------------------
// [SECTION] Records
// ---------------------------------------------------------------------------------------------

// The font back end's libraries and scratch; owns every resolved font face.
struct FontFactory;
// One resolved font file (FreeType face and HarfBuzz font, or DirectWrite face).
struct FontFace;
// One family's glyph atlas and draw pipeline.
struct FontWrapper;

// A family at a size, with the style the layouts made from it start with.
struct TextFormat {
    std::wstring family;
    uint16_t weight = 400;
    bool italic = false;
    uint8_t stretch = 5;
    float size = 16.0f;
    std::wstring locale;
};

// One glyph of a shaped layout: its pen position on the baseline, pixels from the layout origin.
struct PlacedGlyph {
    uint32_t glyph = 0;
    float x = 0, y = 0;
};

// One string at one size and alignment, shaped on first use after a change. The layout box is
// maxWidth x maxHeight at the drawing point; alignment places the line in it (a 0 x 0 box with
// both alignments centred centres the line on the point).
struct TextLayout {
    FontFactory* factory = nullptr;
    std::wstring text;
    std::wstring family;
    uint16_t weight = 400;
    bool italic = false;
    uint8_t stretch = 5;
    float fontSize = 16.0f;
    float maxWidth = 0, maxHeight = 0;
    WordWrapping wrapping = WordWrapping::Wrap;
    ParagraphAlignment paragraphAlignment = ParagraphAlignment::Near;
    TextAlignment textAlignment = TextAlignment::Leading;

    bool shaped = false;
    FontFace* face = nullptr;  // null once shaped: the family resolves to nothing, nothing is drawn
    std::vector<PlacedGlyph> glyphs;
    float width = 0;                             // advance of the line, trailing spaces included
    float ascent = 0, descent = 0, lineGap = 0;  // of the face at fontSize, pixels, all positive
};

// One glyph quad of a frame: pixels of the target and atlas coordinates of one atlas sheet.
struct GlyphQuad {
    float left = 0, top = 0, right = 0, bottom = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    uint32_t colour = 0;
    uint32_t sheet = 0;
};

// The glyphs collected for one frame; keeps its storage when cleared, except what grew far past
// the largest frame of the last few seconds.
struct TextGeometry {
    bool created = false;
    std::vector<GlyphQuad> quads;
    size_t recentPeak = 0;  // most quads in one frame since the last trim
    uint32_t clearsSinceTrim = 0;
};

// Gives back storage that grew far past what is needed now (more than four times), keeping the
// contents; storage that fits is left alone, so steady use never allocates.
template <typename Container>
void trimCapacity(Container& storage, size_t need) {
    need = std::max(need, storage.size());
    if (storage.capacity() <= 4 * need) return;
    Container smaller;
    smaller.reserve(need);
    smaller.assign(storage.begin(), storage.end());
    storage.swap(smaller);
}

// Counters for tests and benchmarks.
struct FontCounters {
    uint64_t layoutsShaped = 0;
    uint64_t glyphsRasterised = 0;
    uint64_t atlasUploads = 0;
    uint64_t atlasRestarts = 0;
    uint64_t textDraws = 0;
};
extern FontCounters fontCounters;

// ---------------------------------------------------------------------------------------------
// [SECTION] Factory, wrappers, formats and geometry
// ---------------------------------------------------------------------------------------------

// Starts the font back end (FreeType, with fontconfig's configuration loaded when a family is
// first resolved without a saved match; or the DirectWrite factory and the system font
// collection). kStatusInvalidArgument for another version, kStatusFail when the back end cannot
// start.
Status createFontFactory(uint32_t version, FontFactory*& out);
// The file where factories made afterwards keep the font files families resolved to, between
// starts (empty: nowhere). Windows keeps no such file: DirectWrite has its own font cache.
void setFontCacheFile(const std::wstring& path);
// Releases the factory and its faces; wrappers and layouts made from it must be gone first.
void releaseFontFactory(FontFactory* factory);

// Resolves the family (kStatusNoFont when nothing installed answers to it), then makes the
// atlas and the draw pipeline on the device (kStatusInvalidCall without one).
Status createFontWrapper(FontFactory* factory, Device* device, const wchar_t* family, FontWrapper*& out);
// Safe after the device is gone: its GPU objects went with it.
void releaseFontWrapper(FontWrapper* wrapper);
// The factory the wrapper resolves and shapes with.
FontFactory* getLayoutFactory(const FontWrapper* wrapper);
// The family name of the font file the wrapper's family resolved to.
std::wstring resolvedFamily(const FontWrapper* wrapper);

// kStatusInvalidArgument for an empty family or a size that is not above 0.
Status createTextFormat(FontFactory* factory, const wchar_t* family, uint16_t weight, bool italic, uint8_t stretch,
                        float size, const wchar_t* locale, TextFormat& out);
Status createTextGeometry(FontFactory* factory, TextGeometry& out);
// Empties the geometry for the next frame; every few seconds its storage is trimmed to the
// largest frame seen meanwhile.
void clearTextGeometry(TextGeometry& geometry);

// ---------------------------------------------------------------------------------------------
// [SECTION] Layouts
// ---------------------------------------------------------------------------------------------

// Rebuilds out for the text (reusing its storage): the format's family, style and size, the box.
Status createTextLayout(FontFactory* factory, std::wstring_view text, const TextFormat& format, float maxWidth,
                        float maxHeight, TextLayout& out);
// The setters apply to the whole text. Lines are never wrapped; the setting is kept for callers.
Status setWordWrapping(TextLayout& layout, WordWrapping wrapping);
Status setParagraphAlignment(TextLayout& layout, ParagraphAlignment alignment);
Status setTextAlignment(TextLayout& layout, TextAlignment alignment);
Status setFontSize(TextLayout& layout, float size);
Status setFontFamilyName(TextLayout& layout, const wchar_t* family);
// Shapes the layout if a change is pending; false when its family resolves to nothing.
bool shapeTextLayout(TextLayout& layout);
// Where the line box lies when the layout is drawn at (x, y).
TextRect layoutBounds(TextLayout& layout, float x, float y);

// ---------------------------------------------------------------------------------------------
// [SECTION] Drawing and measuring
// ---------------------------------------------------------------------------------------------

// Appends the layout's glyphs at (x, y) in the colour to the geometry; needs no device context.
// Glyphs wholly outside the bound render target are left out.
// Glyphs not yet in the atlas are rasterised now and uploaded by the next flush (or at once
// without kTextNoFlush when a context is given).
void analyzeTextLayout(FontWrapper* wrapper, Context* context, TextLayout& layout, float x, float y, uint32_t colour,
                       uint32_t flags, TextGeometry& geometry);
// Uploads the glyphs rasterised since the last flush.
void flush(FontWrapper* wrapper, Context* context);
// Draws the geometry: one draw per atlas sheet in use (one while the glyphs fit one sheet), with
// the text pipeline's own shaders, input layout, vertex buffer, topology and states. The pipeline
// state it changed is put back afterwards whatever the flags, so bound-program caches stay true.
// A clip rectangle or transform is not supported; they must be null. Afterwards an atlas that ran
// out of room starts afresh (said once per wrapper on standard error).
void drawGeometry(FontWrapper* wrapper, Context* context, const TextGeometry& geometry, const TextRect* clip,
                  const float* transform, uint32_t flags);
// Lays out, flushes and draws one string at once, in the wrapper's family. An empty string draws
// nothing and changes nothing.
void drawString(FontWrapper* wrapper, Context* context, std::wstring_view text, float size, float x, float y,
                uint32_t colour, uint32_t flags);
// The line box of the text at the size in the family, placed in layoutRect as the flags say:
// right - left is the advance of the text, so runs measured one after another abut exactly.
// An empty rectangle at layoutRect's corner when the family resolves to nothing.
TextRect measureString(FontWrapper* wrapper, std::wstring_view text, const wchar_t* family, float size,
                       const TextRect& layoutRect, uint32_t flags);

}  // namespace gpu
