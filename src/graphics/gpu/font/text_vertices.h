// The text pipeline's vertices, shared by its back ends: six corners a glyph quad in clip space,
// grouped by atlas sheet, in a dynamic vertex buffer sized to the last few seconds' frames.
#pragma once

#include "graphics/gpu/font/font_internal.h"

namespace gpu {

struct TextVertex {
    float x = 0, y = 0;
    float u = 0, v = 0;
    uint32_t colour = 0;
};
static_assert(sizeof(TextVertex) == 20);

extern const InputElementDesc kTextVertexElements[3];

constexpr uint32_t kInitialQuadCapacity = 2048;

Status ensureVertexCapacity(TextPipeline& pipeline, uint32_t vertexCount);
// A buffer that grew for one huge frame goes back to what the last few seconds needed.
void trimVertexCapacity(TextPipeline& pipeline, uint32_t vertexCount);

// The quads of each sheet in use (sheets past the atlas's are left out); returns their sum.
uint32_t countQuadsPerSheet(const GlyphAtlas& atlas, const TextGeometry& geometry, uint32_t& sheetCount,
                            uint32_t (&quadsPerSheet)[kMaxAtlasSheets]);

// Writes the quads sheet by sheet, pixels turned into clip space by clipX and clipY; firstVertex
// gets each sheet's first vertex. Returns the vertices written.
template <typename ToClipX, typename ToClipY>
uint32_t writeTextVertices(const TextGeometry& geometry, uint32_t sheetCount,
                           const uint32_t (&quadsPerSheet)[kMaxAtlasSheets], uint32_t (&firstVertex)[kMaxAtlasSheets],
                           TextVertex* vertex, ToClipX clipX, ToClipY clipY) {
    uint32_t written = 0;
    for (uint32_t s = 0; s < sheetCount; ++s) {
        firstVertex[s] = written;
        if (quadsPerSheet[s] == 0) continue;
        for (const GlyphQuad& q : geometry.quads) {
            if (q.sheet != s) continue;
            const TextVertex topLeft{clipX(q.left), clipY(q.top), q.u0, q.v0, q.colour};
            const TextVertex topRight{clipX(q.right), clipY(q.top), q.u1, q.v0, q.colour};
            const TextVertex bottomLeft{clipX(q.left), clipY(q.bottom), q.u0, q.v1, q.colour};
            const TextVertex bottomRight{clipX(q.right), clipY(q.bottom), q.u1, q.v1, q.colour};
            *vertex++ = topLeft, *vertex++ = topRight, *vertex++ = bottomLeft;
            *vertex++ = bottomLeft, *vertex++ = topRight, *vertex++ = bottomRight;
            written += 6;
        }
    }
    return written;
}

}  // namespace gpu
