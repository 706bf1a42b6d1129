// The text pipeline over Direct3D 11: its own shaders, input layout and vertex buffer of glyph
// quads, the atlas sheets as R8 textures sampled linearly, drawn with blending over everything (no
// depth test, solid fill, no culling). What the draw binds is read back from the context first and
// bound again afterwards, so the device's record of what a draw needs bound stays true.
#include "graphics/gpu/d3d11/d3d11_internal.h"
#include "graphics/gpu/font/text_vertices.h"

#include <algorithm>

namespace gpu {

namespace {

// Quad corners arrive in clip space (the CPU knows the viewport), so no constants are needed.
// Wine's HLSL compiler has no ternary operator: none is used.
const char* const kVertexSource = R"(
struct VertexIn {
    float2 position : POSITION;
    float2 texcoord : TEXCOORD0;
    uint colour : COLOR0;
};
struct PixelIn {
    float4 position : SV_Position;
    float2 atlasCoord : TEXCOORD0;
    nointerpolation float4 tint : COLOR0;
};
PixelIn main(VertexIn input) {
    PixelIn output;
    output.position = float4(input.position, 0.0, 1.0);
    output.atlasCoord = input.texcoord;
    // 0xAABBGGRR. Plain literals: Wine's compiler takes no "u" suffix.
    output.tint = float4(float(input.colour & 255), float((input.colour >> 8) & 255),
                         float((input.colour >> 16) & 255), float(input.colour >> 24)) / 255.0;
    return output;
}
)";

// The red channel of the atlas is the glyph's coverage and only scales the tint's alpha: a tint
// alpha of 0.5 at a texel of 0.5 gives 0.25, while the colour itself passes through unchanged.
// Registers t0 and s0 are the slot 0 that drawTextQuads binds, and PixelIn has to match the vertex
// shader's output.
const char* const kPixelSource = R"(
Texture2D atlas : register(t0);
SamplerState atlasSampler : register(s0);
struct PixelIn {
    float4 position : SV_Position;
    float2 atlasCoord : TEXCOORD0;
    nointerpolation float4 tint : COLOR0;
};
float4 main(PixelIn input) : SV_Target {
    return float4(input.tint.rgb, input.tint.a * atlas.Sample(atlasSampler, input.atlasCoord).r);
}
)";

// Everything drawTextQuads binds, as it was before; each pointer holds a reference.
struct PipelineSnapshot {
    // The defaults stand for an empty pipeline: a null pointer is a slot with nothing bound, and
    // restoring it unbinds that slot again.
    ID3D11InputLayout* inputLayout = nullptr;
    ID3D11Buffer* vertexBuffer = nullptr;
    UINT vertexStride = 0, vertexOffset = 0;
    D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    ID3D11VertexShader* vertexShader = nullptr;
    ID3D11PixelShader* pixelShader = nullptr;
    ID3D11ShaderResourceView* texture = nullptr;
    ID3D11SamplerState* sampler = nullptr;
    ID3D11BlendState* blend = nullptr;
    // The blend factor and sample mask belong to the blend binding, as stencilRef does to the
    // depth binding; the context sets and returns them together.
    FLOAT blendFactor[4] = {};
    UINT sampleMask = 0xFFFFFFFFu;
    ID3D11DepthStencilState* depth = nullptr;
    UINT stencilRef = 0;
    ID3D11RasterizerState* rasterizer = nullptr;
};

// The context's Get calls add a reference to what they return, so a capture has to be followed by
// exactly one restore. Only slot 0 of the vertex buffers, textures and samplers is read, because
// the text draw touches no other slot.
void capture(PipelineSnapshot& s) {
    ID3D11DeviceContext* c = state.context;
    c->IAGetInputLayout(&s.inputLayout);
    c->IAGetVertexBuffers(0, 1, &s.vertexBuffer, &s.vertexStride, &s.vertexOffset);
    c->IAGetPrimitiveTopology(&s.topology);
    c->VSGetShader(&s.vertexShader, nullptr, nullptr);
    c->PSGetShader(&s.pixelShader, nullptr, nullptr);
    c->PSGetShaderResources(0, 1, &s.texture);
    c->PSGetSamplers(0, 1, &s.sampler);
    c->OMGetBlendState(&s.blend, s.blendFactor, &s.sampleMask);
    c->OMGetDepthStencilState(&s.depth, &s.stencilRef);
    c->RSGetState(&s.rasterizer);
}

// Binds first and releases second: the context takes its own references in the Set calls, so
// dropping those from capture cannot destroy an object that is bound again.
void restore(PipelineSnapshot& s) {
    ID3D11DeviceContext* c = state.context;
    c->IASetInputLayout(s.inputLayout);
    c->IASetVertexBuffers(0, 1, &s.vertexBuffer, &s.vertexStride, &s.vertexOffset);
    c->IASetPrimitiveTopology(s.topology);
    c->VSSetShader(s.vertexShader, nullptr, 0);
    c->PSSetShader(s.pixelShader, nullptr, 0);
    c->PSSetShaderResources(0, 1, &s.texture);
    c->PSSetSamplers(0, 1, &s.sampler);
    c->OMSetBlendState(s.blend, s.blendFactor, s.sampleMask);
    c->OMSetDepthStencilState(s.depth, s.stencilRef);
    c->RSSetState(s.rasterizer);
    // Gives back the references that capture took; without this an object would outlive its last
    // real owner after a text draw.
    releaseCom(s.inputLayout);
    releaseCom(s.vertexBuffer);
    releaseCom(s.vertexShader);
    releaseCom(s.pixelShader);
    releaseCom(s.texture);
    releaseCom(s.sampler);
    releaseCom(s.blend);
    releaseCom(s.depth);
    releaseCom(s.rasterizer);
}

// The fixed states of text, made (or found) through the device's caches.
struct TextStates {
    BlendState blend;
    DepthStencilState depth;
    RasterizerState rasterizer;
};

// Builds the three descriptions from scratch on each call and stops at the first failure, so out
// may be partly filled when the status is not a success.
Status textStates(TextStates& out) {
    BlendDesc blend;
    blend.blendEnable = true;
    // Ordinary transparency for colour: source times alpha plus target times one minus alpha.
    // White text at alpha 0.25 over black gives 0.25.
    blend.src = Blend::SrcAlpha, blend.dest = Blend::InvSrcAlpha;
    // Alpha uses One as its source factor so that an opaque target stays opaque: with alpha 0.5
    // over 1.0 the result is 0.5 + 1.0 * 0.5 = 1.0. With SrcAlpha it would drop to 0.75.
    blend.srcAlpha = Blend::One, blend.destAlpha = Blend::InvSrcAlpha;
    DepthStencilDesc depth;
    depth.depthEnable = false;
    depth.depthWriteAll = false;
    RasterizerDesc rasterizer;
    // With culling off, the winding of the glyph triangles does not matter.
    rasterizer.cull = CullMode::None;
    Status status = createBlendState(blend, out.blend);
    if (succeeded(status)) status = createDepthStencilState(depth, out.depth);
    if (succeeded(status)) status = createRasterizerState(rasterizer, out.rasterizer);
    return status;
}

// The wide name takes the place of a file path: it is what the compiler's messages on standard
// error show for these built-in sources.
Status textShaderCode(ShaderStage stage, ShaderCode& out) {
    const bool vertex = stage == ShaderStage::Vertex;
    return compileShaderSource(vertex ? L"text vertex shader" : L"text pixel shader",
                               vertex ? kVertexSource : kPixelSource, "main", stage, out);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] Textures and samplers
// ---------------------------------------------------------------------------------------------

Status updateTexture(Texture2D& texture, uint32_t x, uint32_t y, uint32_t width, uint32_t height, const uint8_t* texels,
                     uint32_t rowPitch) {
    issueDeferredDraws();
    ID3D11Texture2D* resource = device.created ? state.textures.get(texture.handle) : nullptr;
    if (!resource) return kStatusInvalidCall;
    const Format format = texture.desc.format;
    if (format != Format::R8G8B8A8Unorm && format != Format::R8Unorm && format != Format::R32G32B32A32Float)
        return kStatusInvalidArgument;
    const uint32_t texelBytes = formatSize(format);
    if (!texels || rowPitch % texelBytes != 0 || rowPitch / texelBytes < width || x + width > texture.desc.width ||
        y + height > texture.desc.height)
        return kStatusInvalidArgument;
    if (width == 0 || height == 0) return kStatusOk;
    // Rows are given from the top, as Direct3D numbers them.
    const D3D11_BOX box{x, y, 0, x + width, y + height, 1};
    state.context->UpdateSubresource(resource, 0, &box, texels, rowPitch, 0);
    return kStatusOk;
}

// One handle indexes the texture and both of its view tables, so all three entries are released
// together. Once the device is gone its tables hold nothing to release, and only the caller's
// struct is cleared.
void releaseTexture(Texture2D& texture) {
    if (texture.handle && device.created) {
        state.shaderViews.release(texture.handle);
        state.depthViews.release(texture.handle);
        state.textures.release(texture.handle);
    }
    texture = Texture2D{};
}

Status createLinearClampSampler(Sampler& out) {
    if (!device.created) return kStatusInvalidCall;
    D3D11_SAMPLER_DESC d{};
    d.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    d.AddressU = d.AddressV = d.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    // A zeroed description is not valid here: the comparison and address enumerations start at 1,
    // so they are filled in even though this filter does no comparison.
    d.ComparisonFunc = D3D11_COMPARISON_NEVER;
    // Left at zero, MaxLOD would hold sampling to the largest mip level.
    d.MaxLOD = D3D11_FLOAT32_MAX;
    ID3D11SamplerState* sampler = nullptr;
    if (HRESULT result = state.device->CreateSamplerState(&d, &sampler); FAILED(result)) return Status(result);
    out.handle = state.samplers.add(sampler);
    return kStatusOk;
}

void releaseSampler(Sampler& sampler) {
    if (sampler.handle && device.created) state.samplers.release(sampler.handle);
    sampler = Sampler{};
}

// ---------------------------------------------------------------------------------------------
// [SECTION] The pipeline
// ---------------------------------------------------------------------------------------------

Status createTextPipeline(TextPipeline& out) {
    if (!device.created) return kStatusInvalidCall;
    TextPipeline pipeline;
    ShaderCode vertexCode, pixelCode;
    TextStates states;
    Status status = textShaderCode(ShaderStage::Vertex, vertexCode);
    if (succeeded(status)) status = textShaderCode(ShaderStage::Pixel, pixelCode);
    if (succeeded(status)) status = createVertexShader(vertexCode, pipeline.vertexShader);
    if (succeeded(status)) status = createPixelShader(pixelCode, pipeline.pixelShader);
    // The layout is checked against the vertex shader's inputs, so the vertex code must be
    // compiled before this step.
    if (succeeded(status)) status = createInputLayout(kTextVertexElements, 3, vertexCode, pipeline.inputLayout);
    // A quad takes six vertices, two triangles without an index buffer.
    if (succeeded(status)) status = ensureVertexCapacity(pipeline, kInitialQuadCapacity * 6);
    if (succeeded(status)) status = createLinearClampSampler(pipeline.sampler);
    // The result is not kept: making the states now brings a failure out at creation, and
    // drawTextQuads asks for them again.
    if (succeeded(status)) status = textStates(states);
    if (failed(status)) {
        // Also correct for a half-built pipeline, whose missing parts still have their default
        // handles.
        releaseTextPipeline(pipeline);
        return status;
    }
    pipeline.created = true;
    out = std::move(pipeline);
    return kStatusOk;
}

void releaseTextPipeline(TextPipeline& pipeline) {
    // The shaders and layout stay with the device's tables until it is released.
    releaseBuffer(pipeline.vertexBuffer);
    releaseSampler(pipeline.sampler);
    pipeline = TextPipeline{};
}

// The swap chain's back buffer is the only colour target.
void boundTargetSize(uint32_t& width, uint32_t& height) {
    // Without a swap chain the size is 0 x 0.
    width = swapChain.created ? swapChain.desc.width : 0;
    height = swapChain.created ? swapChain.desc.height : 0;
}

void drawTextQuads(TextPipeline& pipeline, const GlyphAtlas& atlas, const TextGeometry& geometry) {
    issueDeferredDraws();
    if (!pipeline.created || !device.created || geometry.quads.empty()) return;
    uint32_t sheetCount = 0;
    uint32_t quadsPerSheet[kMaxAtlasSheets] = {};
    const uint32_t quadCount = countQuadsPerSheet(atlas, geometry, sheetCount, quadsPerSheet);
    if (quadCount == 0) return;
    trimVertexCapacity(pipeline, quadCount * 6);
    if (failed(ensureVertexCapacity(pipeline, quadCount * 6))) return;

    // Pixels from the top-left corner of the target to clip space through the viewport, whose
    // origin is its top-left corner too.
    UINT viewportCount = 1;
    D3D11_VIEWPORT viewport{};
    state.context->RSGetViewports(&viewportCount, &viewport);
    if (viewportCount == 0 || viewport.Width <= 0 || viewport.Height <= 0) return;
    const float scaleX = 2.0f / viewport.Width, scaleY = 2.0f / viewport.Height;
    auto clipX = [&](float px) { return (px - viewport.TopLeftX) * scaleX - 1.0f; };
    auto clipY = [&](float py) { return 1.0f - (py - viewport.TopLeftY) * scaleY; };

    void* mapped = nullptr;
    if (failed(mapDiscard(pipeline.vertexBuffer, mapped))) return;
    uint32_t firstVertex[kMaxAtlasSheets] = {};
    const uint32_t written = writeTextVertices(geometry, sheetCount, quadsPerSheet, firstVertex,
                                               static_cast<TextVertex*>(mapped), clipX, clipY);
    unmap(pipeline.vertexBuffer, written * uint32_t(sizeof(TextVertex)));

    TextStates states;
    if (failed(textStates(states))) return;
    PipelineSnapshot saved;
    capture(saved);
    ID3D11DeviceContext* c = state.context;
    c->IASetInputLayout(state.inputLayouts.get(pipeline.inputLayout.handle));
    ID3D11Buffer* vertices = state.buffers.get(pipeline.vertexBuffer.handle);
    const UINT stride = sizeof(TextVertex), offset = bufferBase(pipeline.vertexBuffer.handle);
    c->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
    c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    c->VSSetShader(state.vertexShaders.get(pipeline.vertexShader.handle), nullptr, 0);
    c->PSSetShader(state.pixelShaders.get(pipeline.pixelShader.handle), nullptr, 0);
    ID3D11SamplerState* sampler = state.samplers.get(pipeline.sampler.handle);
    c->PSSetSamplers(0, 1, &sampler);
    // Through the layer, which finds the state objects in its caches; put back below.
    setBlendState(&states.blend, nullptr, 0xFFFFFFFFu);
    setDepthStencilState(&states.depth, 0);
    setRasterizerState(&states.rasterizer);
    for (uint32_t s = 0; s < sheetCount; ++s) {
        if (quadsPerSheet[s] == 0) continue;
        ID3D11ShaderResourceView* view = shaderView(atlas.sheets[s].texture);
        if (!view) continue;
        c->PSSetShaderResources(0, 1, &view);
        c->Draw(quadsPerSheet[s] * 6, firstVertex[s]);
        ++counters.draws;
        ++fontCounters.textDraws;
    }
    restore(saved);
}

}  // namespace gpu
