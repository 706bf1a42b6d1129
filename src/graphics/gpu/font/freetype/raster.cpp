// Glyphs rasterised by FreeType: light hinting, 8-bit coverage.
#include "graphics/gpu/font/font_internal.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace gpu {

namespace {

// Renders the glyph at the size into the face's glyph slot; false when FreeType cannot.
bool render(FT_Face ft, uint32_t glyph, uint32_t size64) {
    if (FT_Set_Char_Size(ft, 0, FT_F26Dot6(size64), 72, 72) != 0) return false;
    // Light hinting snaps only vertically, so the shaped (unhinted) advances still fit the ink.
    if (FT_Load_Glyph(ft, glyph, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0) return false;
    return FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_LIGHT) == 0;
}

}  // namespace

bool renderGlyph(FontFace& face, uint32_t glyph, uint32_t size64, GlyphBitmap& out) {
    FT_Face ft = face.backend.ftFace;
    if (!render(ft, glyph, size64)) return false;
    const FT_Bitmap& bitmap = ft->glyph->bitmap;
    out.pixels = bitmap.buffer;
    out.width = bitmap.width;
    out.rows = bitmap.rows;
    out.pitch = bitmap.pitch;
    out.left = ft->glyph->bitmap_left;
    out.top = ft->glyph->bitmap_top;
    out.coverage = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
    return true;
}

}  // namespace gpu
