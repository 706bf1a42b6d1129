// The text pipeline: its own shaders, input layout and vertex buffer of glyph quads, drawn with
// blending over everything (no depth test, solid fill, no culling). Whatever pipeline state the
// draw changes is captured first and put back afterwards, so the GPU layer's records of what is
// bound, and the graphics code's bound-program cache, stay true.
#include "graphics/gpu/font/text_vertices.h"
#include "graphics/gpu/opengl/opengl_internal.h"

#include <algorithm>
#include <cstring>

namespace gpu {

namespace {

// Quad corners arrive in clip space (the CPU knows the viewport), so no constants are needed.
const char* const kVertexSource = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in uint colour;
out vec2 atlasCoord;
flat out vec4 tint;
void main() {
    gl_Position = vec4(position, 0.0, 1.0);
    atlasCoord = texcoord;
    // 0xAABBGGRR
    tint = vec4(float(colour & 0xFFu), float((colour >> 8) & 0xFFu), float((colour >> 16) & 0xFFu),
                float(colour >> 24)) / 255.0;
}
)";

// Only the red channel of the atlas is read, as coverage that scales the tint's alpha. The colour
// stays unmultiplied, which is what the source-alpha blend in drawTextQuads expects.
const char* const kPixelSource = R"(#version 330 core
uniform sampler2D atlas;
in vec2 atlasCoord;
flat in vec4 tint;
out vec4 target;
void main() {
    target = vec4(tint.rgb, tint.a * texture(atlas, atlasCoord).r);
}
)";

// Everything drawTextQuads changes, as it was before.
struct PipelineSnapshot {
    // These fields mirror the layer's own records in state, so capture copies them without asking
    // GL.
    GLuint vertexBuffer = 0;
    uint32_t vertexStride = 0, vertexOffset = 0;
    InputLayout::Attribute attributes[kMaxAttributes];
    uint32_t attributeCount = 0;
    Topology topology = Topology::Undefined;
    GLuint vertexShader = 0, pixelShader = 0;

    // From here down the values come from GL queries. The initialisers only stand until capture
    // overwrites them.
    GLboolean depthTest = GL_FALSE, depthMask = GL_TRUE, blend = GL_FALSE, cullFace = GL_FALSE, scissor = GL_FALSE;
    GLint blendSourceRgb = GL_ONE, blendDestRgb = GL_ZERO, blendSourceAlpha = GL_ONE, blendDestAlpha = GL_ZERO;
    GLint blendEquationRgb = GL_FUNC_ADD, blendEquationAlpha = GL_FUNC_ADD;
    // Two entries, because the query may write a front and a back mode.
    GLint polygonMode[2] = {GL_FILL, GL_FILL};
    GLboolean colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLint activeTexture = GL_TEXTURE0, texture = 0, sampler = 0;
};

void setEnabled(GLenum capability, GLboolean enabled) {
    if (enabled) glEnable(capability);
    else glDisable(capability);
}

// Has to run before the draw's first state change. It leaves texture unit 0 active, which the
// draw's texture binds and restore both rely on.
void capture(PipelineSnapshot& s) {
    s.vertexBuffer = state.vertexBuffers[0];
    s.vertexStride = state.vertexStrides[0];
    s.vertexOffset = state.vertexOffsets[0];
    std::copy(std::begin(state.attributes), std::end(state.attributes), std::begin(s.attributes));
    s.attributeCount = state.attributeCount;
    s.topology = state.topology;
    s.vertexShader = state.vertexShader;
    s.pixelShader = state.pixelShader;

    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
    s.blend = glIsEnabled(GL_BLEND);
    s.cullFace = glIsEnabled(GL_CULL_FACE);
    s.scissor = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_BLEND_SRC_RGB, &s.blendSourceRgb);
    glGetIntegerv(GL_BLEND_DST_RGB, &s.blendDestRgb);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &s.blendSourceAlpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &s.blendDestAlpha);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &s.blendEquationRgb);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &s.blendEquationAlpha);
    glGetIntegerv(GL_POLYGON_MODE, s.polygonMode);
    glGetBooleanv(GL_COLOR_WRITEMASK, s.colourMask);
    // The active unit is read before switching to unit 0. The two queries after the switch answer
    // for whichever unit is active, so the order matters.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
    glGetIntegerv(GL_SAMPLER_BINDING, &s.sampler);
}

// Undoes the draw in two ways: the layer's records are put back and marked dirty, while the GL
// state read by capture is set again at once.
void restore(const PipelineSnapshot& s) {
    // The layer re-specifies vertex input and re-selects the program at its next draw.
    state.vertexBuffers[0] = s.vertexBuffer;
    state.vertexStrides[0] = s.vertexStride;
    state.vertexOffsets[0] = s.vertexOffset;
    std::copy(std::begin(s.attributes), std::end(s.attributes), std::begin(state.attributes));
    state.attributeCount = s.attributeCount;
    state.vertexInputDirty = true;
    state.topology = s.topology;
    state.vertexShader = s.vertexShader;
    state.pixelShader = s.pixelShader;
    state.programDirty = true;

    setEnabled(GL_DEPTH_TEST, s.depthTest);
    glDepthMask(s.depthMask);
    setEnabled(GL_BLEND, s.blend);
    setEnabled(GL_CULL_FACE, s.cullFace);
    setEnabled(GL_SCISSOR_TEST, s.scissor);
    glBlendFuncSeparate(GLenum(s.blendSourceRgb), GLenum(s.blendDestRgb), GLenum(s.blendSourceAlpha),
                        GLenum(s.blendDestAlpha));
    glBlendEquationSeparate(GLenum(s.blendEquationRgb), GLenum(s.blendEquationAlpha));
    // The core profile takes only GL_FRONT_AND_BACK here, so the first saved mode serves for both
    // faces.
    glPolygonMode(GL_FRONT_AND_BACK, GLenum(s.polygonMode[0]));
    glColorMask(s.colourMask[0], s.colourMask[1], s.colourMask[2], s.colourMask[3]);
    // Binds to the active unit, still unit 0 since capture. The caller's active unit therefore
    // comes back last, or this texture would land on the wrong unit.
    glBindTexture(GL_TEXTURE_2D, GLuint(s.texture));
    glBindSampler(0, GLuint(s.sampler));
    glActiveTexture(GLenum(s.activeTexture));
}

ShaderCode textShaderCode(ShaderStage stage) {
    ShaderCode code;
    code.stage = stage;
    if (stage == ShaderStage::Vertex) {
        code.source = kVertexSource;
        // The third number in each entry matches the layout location in kVertexSource and the
        // fourth its component count, so a change to the shader's inputs must be made here too.
        code.inputs = {{"POSITION", 0, 0, 2, ScalarKind::Float},
                       {"TEXCOORD", 0, 1, 2, ScalarKind::Float},
                       {"COLOR", 0, 2, 1, ScalarKind::Uint}};
    } else {
        code.source = kPixelSource;
    }
    return code;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] Textures and samplers
// ---------------------------------------------------------------------------------------------

Status updateTexture(Texture2D& texture, uint32_t x, uint32_t y, uint32_t width, uint32_t height, const uint8_t* texels,
                     uint32_t rowPitch, uint32_t level) {
    // Draws still waiting go out first, so that they sample the texels from before this update.
    issueDeferredDraws();
    if (!device.created || texture.handle == 0) return kStatusInvalidCall;
    const Format format = texture.desc.format;
    GLenum layout = GL_RGBA, type = GL_UNSIGNED_BYTE;
    switch (format) {
    case Format::R8G8B8A8Unorm: break;
    case Format::R8Unorm: layout = GL_RED; break;
    case Format::R32G32B32A32Float: type = GL_FLOAT; break;
    default: return kStatusInvalidArgument;
    }
    const uint32_t texelBytes = formatSize(format);
    // Shifting a 32-bit size by 32 or more is undefined, hence the second limit whatever the
    // texture claims to have.
    if (level >= texture.desc.mipLevels || level >= 32) return kStatusInvalidArgument;
    // Each level halves the size, rounding down but never below 1: a width of 100 is 12 at level 3
    // and 1 at level 7.
    const uint32_t levelWidth = std::max(1u, texture.desc.width >> level);
    const uint32_t levelHeight = std::max(1u, texture.desc.height >> level);
    // The pitch must be whole texels because GL counts row length in texels. Testing x first keeps
    // levelWidth - x from wrapping, where x + width could overflow: with a level 256 wide and x at
    // 250, a width of 10 exceeds the 6 left and is refused.
    if (!texels || rowPitch % texelBytes != 0 || rowPitch / texelBytes < width || x > levelWidth ||
        width > levelWidth - x || y > levelHeight || height > levelHeight - y)
        return kStatusInvalidArgument;
    // Checked after validation, so an empty update at a bad position still fails.
    if (width == 0 || height == 0) return kStatusOk;
    // The binding and unpack settings are shared GL state, so they are saved here and put back
    // before the error is taken, whether or not the upload worked.
    GLint previous = 0, rowLength = 0, alignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glBindTexture(GL_TEXTURE_2D, texture.handle);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(rowPitch / texelBytes));
    // GL pads each row up to this alignment. With one-byte texels and a pitch of 5, an alignment
    // of 4 would step 8 bytes and skew the image; 1 keeps it at 5. GL accepts nothing above 8,
    // hence the cap for larger texels.
    glPixelStorei(GL_UNPACK_ALIGNMENT, GLint(std::min(texelBytes, 8u)));
    // Rows are given from the top; the texture's row 0 is its top as the shader samples it.
    glTexSubImage2D(GL_TEXTURE_2D, GLint(level), GLint(x), GLint(y), GLsizei(width), GLsizei(height), layout, type,
                    texels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    return takeGlError();
}

void releaseTexture(Texture2D& texture) {
    if (texture.handle && device.created) {
        auto& owned = state.ownedTextures;
        // The name leaves the owned list before it is deleted, since GL may hand the same number
        // to a later texture.
        owned.erase(std::remove(owned.begin(), owned.end(), texture.handle), owned.end());
        GLuint handle = texture.handle;
        glDeleteTextures(1, &handle);
    }
    // Clearing the struct happens even without a device, and makes a second release do nothing.
    texture = Texture2D{};
}

Status createLinearClampSampler(Sampler& out) {
    if (!device.created) return kStatusInvalidCall;
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    // Plain GL_LINEAR for minification reads the base level only, so the texture needs no mipmaps.
    // Clamping keeps filtering at one edge from blending in texels of the opposite edge.
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // On failure the sampler is deleted and out is left untouched.
    if (Status status = takeGlError(); failed(status)) {
        glDeleteSamplers(1, &sampler);
        return status;
    }
    out.handle = sampler;
    return kStatusOk;
}

void releaseSampler(Sampler& sampler) {
    if (sampler.handle && device.created) {
        GLuint handle = sampler.handle;
        glDeleteSamplers(1, &handle);
    }
    sampler = Sampler{};
}

// ---------------------------------------------------------------------------------------------
// [SECTION] The pipeline
// ---------------------------------------------------------------------------------------------

Status createTextPipeline(TextPipeline& out) {
    if (!device.created) return kStatusInvalidCall;
    // Everything is built in a local, and each step runs only if those before it succeeded, so
    // status holds the first failure and out changes only on success.
    TextPipeline pipeline;
    const ShaderCode vertexCode = textShaderCode(ShaderStage::Vertex);
    Status status = createVertexShader(vertexCode, pipeline.vertexShader);
    if (succeeded(status)) status = createPixelShader(textShaderCode(ShaderStage::Pixel), pipeline.pixelShader);
    // Takes the same vertexCode as the shader, so the layout is matched against the inputs that
    // shader declares.
    if (succeeded(status)) status = createInputLayout(kTextVertexElements, 3, vertexCode, pipeline.inputLayout);
    // Six vertices a quad: two triangles, with no index buffer.
    if (succeeded(status)) status = ensureVertexCapacity(pipeline, kInitialQuadCapacity * 6);
    if (succeeded(status)) status = createLinearClampSampler(pipeline.sampler);
    if (failed(status)) {
        releaseTextPipeline(pipeline);
        return status;
    }
    pipeline.created = true;
    out = std::move(pipeline);
    return kStatusOk;
}

void releaseTextPipeline(TextPipeline& pipeline) {
    // The shaders stay with the device's program records until it is released.
    releaseBuffer(pipeline.vertexBuffer);
    releaseSampler(pipeline.sampler);
    // Also resets created, so drawTextQuads ignores the pipeline from here on.
    pipeline = TextPipeline{};
}

void boundTargetSize(uint32_t& width, uint32_t& height) {
    width = state.targetWidth;
    height = state.targetHeight;
}

// Vertices are written first and state is touched only afterwards. Every early return comes before
// capture, so none of them leaves anything to restore; a new exit below capture would have to call
// restore.
void drawTextQuads(TextPipeline& pipeline, const GlyphAtlas& atlas, const TextGeometry& geometry) {
    issueDeferredDraws();
    if (!pipeline.created || !device.created || geometry.quads.empty()) return;
    uint32_t sheetCount = 0;
    uint32_t quadsPerSheet[kMaxAtlasSheets] = {};
    const uint32_t quadCount = countQuadsPerSheet(atlas, geometry, sheetCount, quadsPerSheet);
    if (quadCount == 0) return;
    trimVertexCapacity(pipeline, quadCount * 6);
    if (failed(ensureVertexCapacity(pipeline, quadCount * 6))) return;

    // Pixels from the top-left corner of the target to clip space through the viewport.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // An empty viewport shows nothing and would divide by zero in the scales below.
    if (viewport[2] <= 0 || viewport[3] <= 0) return;
    const float scaleX = 2.0f / float(viewport[2]), scaleY = 2.0f / float(viewport[3]);
    const float targetHeight = float(state.targetHeight);
    auto clipX = [&](float px) { return (px - float(viewport[0])) * scaleX - 1.0f; };
    // GL measures the viewport from the bottom of the target, so y is flipped through the target
    // height. With a target 600 high and a viewport at y 100, 400 high, py 100 gives (600 - 100 -
    // 100) * 0.005 - 1 = 1, the viewport's top edge, and py 500 gives -1.
    auto clipY = [&](float py) { return (targetHeight - py - float(viewport[1])) * scaleY - 1.0f; };

    void* mapped = nullptr;
    if (failed(mapDiscard(pipeline.vertexBuffer, mapped))) return;
    // Filled by writeTextVertices with where each sheet's run of vertices begins; the draw loop
    // reads it back.
    uint32_t firstVertex[kMaxAtlasSheets] = {};
    const uint32_t written = writeTextVertices(geometry, sheetCount, quadsPerSheet, firstVertex,
                                               static_cast<TextVertex*>(mapped), clipX, clipY);
    unmap(pipeline.vertexBuffer, written * uint32_t(sizeof(TextVertex)));

    PipelineSnapshot saved;
    // The setters below go through the layer and overwrite its records, so the snapshot must be
    // complete before the first of them.
    capture(saved);
    setVertexShader(&pipeline.vertexShader);
    setPixelShader(&pipeline.pixelShader);
    setInputLayout(&pipeline.inputLayout);
    setVertexBuffer(&pipeline.vertexBuffer, sizeof(TextVertex), 0);
    setTopology(Topology::TriangleList);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_BLEND);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    // Alpha uses GL_ONE as its source factor so that coverage accumulates properly: alpha 0.5 over
    // an opaque target gives 0.5 + 0.5 = 1, where GL_SRC_ALPHA would give 0.25 + 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // A bound sampler object overrides the texture's own filter and wrap settings.
    glBindSampler(0, pipeline.sampler.handle);
    // One draw for each sheet, as a draw samples a single texture. Overlapping quads from
    // different sheets therefore blend in sheet order.
    for (uint32_t s = 0; s < sheetCount; ++s) {
        if (quadsPerSheet[s] == 0 || atlas.sheets[s].texture.handle == 0) continue;
        glBindTexture(GL_TEXTURE_2D, atlas.sheets[s].texture.handle);
        draw(quadsPerSheet[s] * 6, firstVertex[s]);
        ++fontCounters.textDraws;
    }
    restore(saved);
}

}  // namespace gpu
