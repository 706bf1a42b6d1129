// The glyph atlas: the font back end rasterises each glyph of a face at a size once, into the
// first sheet with room (shelves of rows, a texel of padding around every glyph); changed rows
// reach the sheet's single-channel texture at the next upload. When every sheet is full the atlas
// starts afresh after the frame is drawn.
#include "graphics/gpu/font/font_internal.h"

#include <algorithm>
#include <cstring>

namespace gpu {

namespace {

constexpr uint32_t kPadding = 1;

uint64_t glyphKey(const FontFace& face, uint32_t glyph, uint32_t size64) {
    return (uint64_t(face.id & 0xFF) << 56) | (uint64_t(size64 & 0xFFFFFF) << 32) | glyph;
}

// Finds room for a w x h block (padding included); false when no sheet can take it.
bool placeBlock(GlyphAtlas& atlas, uint32_t w, uint32_t h, uint32_t& sheetIndex, uint32_t& x, uint32_t& y) {
    if (w > kAtlasSheetSize || h > kAtlasSheetSize) return false;
    for (uint32_t s = 0; s <= atlas.sheets.size() && s < kMaxAtlasSheets; ++s) {
        if (s == atlas.sheets.size()) {
            atlas.sheets.emplace_back();
            atlas.sheets.back().coverage.assign(size_t(kAtlasSheetSize) * kAtlasSheetSize, 0);
        }
        AtlasSheet& sheet = atlas.sheets[s];
        // A shelf no more than a third taller than the glyph, so small glyphs do not waste tall rows.
        for (AtlasShelf& shelf : sheet.shelves) {
            if (h <= shelf.height && shelf.height <= h + h / 3 + 2 && shelf.nextX + w <= kAtlasSheetSize) {
                sheetIndex = s, x = shelf.nextX, y = shelf.y;
                shelf.nextX += w;
                return true;
            }
        }
        if (sheet.usedHeight + h <= kAtlasSheetSize) {
            sheet.shelves.push_back({sheet.usedHeight, h, w});
            sheetIndex = s, x = 0, y = sheet.usedHeight;
            sheet.usedHeight += h;
            return true;
        }
    }
    return false;
}

AtlasGlyph rasterise(GlyphAtlas& atlas, FontFace& face, uint32_t glyph, uint32_t size64) {
    AtlasGlyph entry;
    entry.drawable = false;
    GlyphBitmap bitmap;
    if (!renderGlyph(face, glyph, size64, bitmap)) return entry;
    // Too large for a sheet: rendered smaller until it fits, and drawn scaled up.
    constexpr uint32_t kRoom = kAtlasSheetSize - 2 * kPadding;
    for (uint32_t smaller = size64; bitmap.width > kRoom || bitmap.rows > kRoom;) {
        const uint32_t extent = std::max(bitmap.width, bitmap.rows);
        smaller = static_cast<uint32_t>(uint64_t(smaller) * (kRoom - 8) / extent);
        if (smaller < 64 || !renderGlyph(face, glyph, smaller, bitmap)) return entry;
        entry.scale = float(size64) / float(smaller);
    }
    ++fontCounters.glyphsRasterised;
    entry.drawable = true;
    if (bitmap.width == 0 || bitmap.rows == 0) return entry;  // nothing to draw, e.g. a space
    if (!bitmap.coverage) {
        entry.drawable = false;
        return entry;
    }
    const uint32_t blockWidth = bitmap.width + 2 * kPadding, blockHeight = bitmap.rows + 2 * kPadding;
    uint32_t sheetIndex = 0, x = 0, y = 0;
    if (!placeBlock(atlas, blockWidth, blockHeight, sheetIndex, x, y)) {
        atlas.full = true;
        entry.drawable = false;
        return entry;
    }
    AtlasSheet& sheet = atlas.sheets[sheetIndex];
    const uint32_t left = x + kPadding, top = y + kPadding;
    for (uint32_t row = 0; row < bitmap.rows; ++row) {
        const uint8_t* source = bitmap.pixels + ptrdiff_t(row) * bitmap.pitch;
        std::memcpy(&sheet.coverage[size_t(top + row) * kAtlasSheetSize + left], source, bitmap.width);
    }
    // The padding rows go up too: after a restart the texture may still hold old ink there.
    if (sheet.dirtyBottom <= sheet.dirtyTop) {
        sheet.dirtyTop = y;
        sheet.dirtyBottom = y + blockHeight;
    } else {
        sheet.dirtyTop = std::min(sheet.dirtyTop, y);
        sheet.dirtyBottom = std::max(sheet.dirtyBottom, y + blockHeight);
    }
    entry.sheet = sheetIndex;
    entry.x = static_cast<uint16_t>(left);
    entry.y = static_cast<uint16_t>(top);
    entry.width = static_cast<uint16_t>(bitmap.width);
    entry.height = static_cast<uint16_t>(bitmap.rows);
    entry.left = static_cast<int16_t>(bitmap.left);
    entry.top = static_cast<int16_t>(bitmap.top);
    return entry;
}

}  // namespace

const AtlasGlyph& atlasGlyph(GlyphAtlas& atlas, FontFace& face, uint32_t glyph, uint32_t size64) {
    const uint64_t key = glyphKey(face, glyph, size64);
    if (auto found = atlas.glyphs.find(key); found != atlas.glyphs.end()) return found->second;
    return atlas.glyphs.emplace(key, rasterise(atlas, face, glyph, size64)).first->second;
}

bool atlasHasPendingUploads(const GlyphAtlas& atlas) {
    for (const AtlasSheet& sheet : atlas.sheets)
        if (sheet.dirtyBottom > sheet.dirtyTop || sheet.texture.handle == 0) return true;
    return false;
}

Status uploadAtlas(GlyphAtlas& atlas) {
    if (!device.created) return kStatusInvalidCall;
    for (AtlasSheet& sheet : atlas.sheets) {
        if (sheet.texture.handle == 0) {
            TextureDesc desc;
            desc.width = desc.height = kAtlasSheetSize;
            desc.format = Format::R8Unorm;  // coverage is all a sheet holds
            if (Status status = createTexture2D(desc, sheet.texture); failed(status)) return status;
            // A new texture holds nothing yet: every row in use goes up.
            sheet.dirtyTop = 0;
            sheet.dirtyBottom = sheet.usedHeight;
        }
        if (sheet.dirtyBottom <= sheet.dirtyTop) continue;
        const uint32_t rows = sheet.dirtyBottom - sheet.dirtyTop;
        if (Status status = updateTexture(sheet.texture, 0, sheet.dirtyTop, kAtlasSheetSize, rows,
                                          &sheet.coverage[size_t(sheet.dirtyTop) * kAtlasSheetSize], kAtlasSheetSize);
            failed(status))
            return status;
        sheet.dirtyTop = sheet.dirtyBottom = 0;
        ++fontCounters.atlasUploads;
    }
    return kStatusOk;
}

bool restartAtlasIfFull(GlyphAtlas& atlas) {
    if (!atlas.full) return false;
    for (AtlasSheet& sheet : atlas.sheets) {
        std::fill(sheet.coverage.begin(), sheet.coverage.end(), uint8_t(0));
        sheet.shelves.clear();
        sheet.usedHeight = 0;
        sheet.dirtyTop = sheet.dirtyBottom = 0;
    }
    atlas.glyphs.clear();
    atlas.full = false;
    ++fontCounters.atlasRestarts;
    return true;
}

void releaseAtlas(GlyphAtlas& atlas) {
    for (AtlasSheet& sheet : atlas.sheets) releaseTexture(sheet.texture);
    atlas = GlyphAtlas{};
}

}  // namespace gpu
