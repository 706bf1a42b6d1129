// Internals of the font wrapper shared by its files (and its tests): resolved faces, the glyph
// atlas, and the operations the text pipeline adds to the GPU layer. What a font back end does
// (resolving families, shaping, rasterising) is declared here and defined once per back end:
// font/freetype/ (fontconfig, FreeType, HarfBuzz) on Linux, font/dwrite/ (DirectWrite) on Windows.
#pragma once

#include "graphics/gpu/font/font_wrapper.h"

#include <memory>
#include <unordered_map>

// FaceBackend and FactoryBackend, the back end's own members of a face and the factory. The build
// puts the back end's folder (freetype/ or dwrite/) on the include path.
#include "font_backend.h"

namespace gpu {

// ---------------------------------------------------------------------------------------------
// [SECTION] Faces and the factory
// ---------------------------------------------------------------------------------------------

struct FontFace {
    uint32_t id = 0;      // index in the factory, part of every atlas key
    std::wstring family;  // as the font file names itself
    int unitsPerEm = 1000;
    // Font units, positive.
    int ascender = 0, descender = 0, lineGap = 0;
    FaceBackend backend;
};

// A family request and what it resolved to (null: nothing answers to it).
struct FamilyBinding {
    std::wstring family;
    uint16_t weight = 400;
    bool italic = false;
    uint8_t stretch = 5;
    FontFace* face = nullptr;
};

struct FontFactory {
    FactoryBackend backend;
    std::vector<std::unique_ptr<FontFace>> faces;
    std::vector<FamilyBinding> bindings;
    // Scratch format and layout for measuring, so measuring allocates only while they grow.
    TextFormat measureFormat;
    TextLayout measureLayout;
};

// The face for the family and style, resolved once and remembered (also when nothing answers).
FontFace* resolveFace(FontFactory& factory, std::wstring_view family, uint16_t weight, bool italic, uint8_t stretch);

// The back end's part. openFamily: the installed face that answers to the family and style (the
// factory keeps it in faces; one already there is given again), null when none does.
FontFace* openFamily(FontFactory& factory, std::wstring_view family, uint16_t weight, bool italic, uint8_t stretch);
// Fills the layout's glyphs (pen positions in whole 1/64 pixels, so runs measured on their own end
// where the same text ends inside a longer one) and width from its text, face and size. One line:
// control characters (line ends, tabs) take no room and draw nothing.
void shapeLine(TextLayout& layout);

// One glyph's coverage as the back end rendered it.
struct GlyphBitmap {
    const uint8_t* pixels = nullptr;  // rows pitch bytes apart, one byte a pixel
    uint32_t width = 0, rows = 0;
    int32_t pitch = 0;
    int32_t left = 0, top = 0;  // from the pen: left of it, above the baseline
    bool coverage = true;       // false: the back end gave something else than 8-bit coverage
};
// Renders the glyph of the face at the size (1/64 pixel); false when the back end cannot. The
// pixels stay valid until the next call for the face.
bool renderGlyph(FontFace& face, uint32_t glyph, uint32_t size64, GlyphBitmap& out);

// ---------------------------------------------------------------------------------------------
// [SECTION] Atlas
// ---------------------------------------------------------------------------------------------

constexpr uint32_t kAtlasSheetSize = 1024;
constexpr uint32_t kMaxAtlasSheets = 16;

// Where one rasterised glyph sits: its sheet and rectangle, and its bitmap's offset from the pen.
struct AtlasGlyph {
    uint32_t sheet = 0;
    uint16_t x = 0, y = 0, width = 0, height = 0;  // width 0: nothing to draw (a space)
    int16_t left = 0, top = 0;                     // bitmap left of the pen, top above the baseline
    // Pixels drawn per atlas texel: above 1 for a glyph too large for a sheet, which is
    // rasterised smaller and drawn scaled up.
    float scale = 1.0f;
    bool drawable = true;  // false: rasterising failed, or the atlas was full (until it restarts)
};

struct AtlasShelf {
    uint32_t y = 0, height = 0, nextX = 0;
};

struct AtlasSheet {
    std::vector<uint8_t> coverage;  // kAtlasSheetSize squared, one byte per texel
    std::vector<AtlasShelf> shelves;
    uint32_t usedHeight = 0;
    // Rows changed since the last upload, [dirtyTop, dirtyBottom).
    uint32_t dirtyTop = 0, dirtyBottom = 0;
    Texture2D texture;
};

struct GlyphAtlas {
    std::vector<AtlasSheet> sheets;
    std::unordered_map<uint64_t, AtlasGlyph> glyphs;
    // A glyph found no room on any sheet: the atlas starts afresh once the frame is drawn.
    bool full = false;
};

// The atlas entry of the glyph of the face at the size (in 1/64 pixel), rasterised on first use.
const AtlasGlyph& atlasGlyph(GlyphAtlas& atlas, FontFace& face, uint32_t glyph, uint32_t size64);
// Creates missing sheet textures and uploads every changed row range.
Status uploadAtlas(GlyphAtlas& atlas);
// When the atlas is full: empties every sheet and forgets every glyph, so the glyphs in use are
// rasterised again as they are drawn. Only between frames: quads made before refer to old places.
// True when it restarted.
bool restartAtlasIfFull(GlyphAtlas& atlas);
bool atlasHasPendingUploads(const GlyphAtlas& atlas);
void releaseAtlas(GlyphAtlas& atlas);

// ---------------------------------------------------------------------------------------------
// [SECTION] Text pipeline
// ---------------------------------------------------------------------------------------------

struct Sampler {
    uint32_t handle = 0;
};

// Shaders, layout and the vertex buffer of text quads.
struct TextPipeline {
    bool created = false;
    VertexShader vertexShader;
    PixelShader pixelShader;
    InputLayout inputLayout;
    Buffer vertexBuffer;
    Sampler sampler;
    uint32_t recentPeakVertices = 0;  // most vertices of one draw since the last trim
    uint32_t drawsSinceTrim = 0;
};

struct FontWrapper {
    FontFactory* factory = nullptr;
    std::wstring family;
    FontFace* face = nullptr;
    TextFormat defaultFormat;  // the family at size 16, for drawString
    GlyphAtlas atlas;
    TextPipeline pipeline;
    // drawString's own layout and geometry, reused.
    TextLayout scratchLayout;
    TextGeometry scratchGeometry;
    bool atlasRestartLogged = false;
};

Status createTextPipeline(TextPipeline& out);
// The size of the bound render target, which glyph quads are culled against; 0 x 0 when unknown.
void boundTargetSize(uint32_t& width, uint32_t& height);
void releaseTextPipeline(TextPipeline& pipeline);
// Draws the quads of the geometry with the pipeline and the atlas, restoring the state it changed.
void drawTextQuads(TextPipeline& pipeline, const GlyphAtlas& atlas, const TextGeometry& geometry);

// Sampler operations the text pipeline adds to the GPU layer.
// Bilinear filtering, coordinates clamped to the edge.
Status createLinearClampSampler(Sampler& out);
void releaseSampler(Sampler& sampler);

}  // namespace gpu
