// The text pipeline's vertex buffer and quad counts, the same on every back end.
#include "graphics/gpu/font/text_vertices.h"

#include <algorithm>

namespace gpu {

const InputElementDesc kTextVertexElements[3] = {
    {"POSITION", 0, Format::R32G32Float, 0, 0, InputClassification::PerVertex, 0},
    {"TEXCOORD", 0, Format::R32G32Float, 0, kAppendAlignedElement, InputClassification::PerVertex, 0},
    {"COLOR", 0, Format::R32Uint, 0, kAppendAlignedElement, InputClassification::PerVertex, 0},
};

namespace {
constexpr uint32_t kVertexTrimInterval = 120;  // draws, about two seconds of frames
}  // namespace

Status ensureVertexCapacity(TextPipeline& pipeline, uint32_t vertexCount) {
    const uint64_t bytes = uint64_t(vertexCount) * sizeof(TextVertex);
    if (bytes <= pipeline.vertexBuffer.desc.byteWidth) return kStatusOk;
    if (bytes > (uint64_t(1) << 30)) return kStatusOutOfMemory;
    uint64_t capacity = std::max<uint64_t>(pipeline.vertexBuffer.desc.byteWidth, sizeof(TextVertex) * 6);
    while (capacity < bytes) capacity *= 2;
    BufferDesc desc;
    desc.byteWidth = static_cast<uint32_t>(capacity);
    desc.bind = BindFlag::VertexBuffer;
    desc.dynamic = true;
    return createBuffer(desc, nullptr, pipeline.vertexBuffer);
}

// More than four times what the last few seconds needed is too much: the buffer does not keep
// its largest size for ever.
void trimVertexCapacity(TextPipeline& pipeline, uint32_t vertexCount) {
    pipeline.recentPeakVertices = std::max(pipeline.recentPeakVertices, vertexCount);
    if (++pipeline.drawsSinceTrim < kVertexTrimInterval) return;
    const uint64_t need =
        uint64_t(std::max(pipeline.recentPeakVertices, kInitialQuadCapacity * 6)) * sizeof(TextVertex);
    pipeline.recentPeakVertices = 0;
    pipeline.drawsSinceTrim = 0;
    if (pipeline.vertexBuffer.desc.byteWidth <= 4 * need) return;
    BufferDesc desc = pipeline.vertexBuffer.desc;
    desc.byteWidth = static_cast<uint32_t>(need);
    createBuffer(desc, nullptr, pipeline.vertexBuffer);  // on failure the larger buffer stays
}

uint32_t countQuadsPerSheet(const GlyphAtlas& atlas, const TextGeometry& geometry, uint32_t& sheetCount,
                            uint32_t (&quadsPerSheet)[kMaxAtlasSheets]) {
    sheetCount = static_cast<uint32_t>(std::min<size_t>(atlas.sheets.size(), kMaxAtlasSheets));
    std::fill(std::begin(quadsPerSheet), std::end(quadsPerSheet), 0u);
    for (const GlyphQuad& quad : geometry.quads)
        if (quad.sheet < sheetCount) ++quadsPerSheet[quad.sheet];
    uint32_t quadCount = 0;
    for (uint32_t s = 0; s < sheetCount; ++s) quadCount += quadsPerSheet[s];
    return quadCount;
}

}  // namespace gpu
