// Shaders, input layouts, the bound pipeline and the draws. Direct3D binds each stage and the
// vertex input on its own, so nothing is linked or resolved at draw time.
#include "graphics/gpu/d3d11/d3d11_internal.h"

#include "platform/platform.h"

#include <d3d11shader.h>
#include <d3dcompiler.h>

#include <cctype>

namespace gpu {

namespace {

// Creates shaders, input layouts and samplers, binds them to the context and issues the draws.
// Creating a shader also stores its reflected varyings under its handle, and linkShaderStages
// compares those of a pair once and remembers the verdict. The setters pass state to the context
// and note in bound what a draw depends on; the draw calls consult those notes and skip quietly
// when something is missing. Setters and draws call issueDeferredDraws before anything else, so
// earlier draws keep their own state. resetPipeline drops the tables and notes together when the
// device goes.
DXGI_FORMAT dxgiFormat(Format format) {
    switch (format) {
    case Format::R32Float: return DXGI_FORMAT_R32_FLOAT;
    case Format::R32G32Float: return DXGI_FORMAT_R32G32_FLOAT;
    case Format::R32G32B32Float: return DXGI_FORMAT_R32G32B32_FLOAT;
    case Format::R32G32B32A32Float: return DXGI_FORMAT_R32G32B32A32_FLOAT;
    case Format::R32Uint: return DXGI_FORMAT_R32_UINT;
    // UNKNOWN is not a usable vertex format, so an element that gets this far with it makes
    // CreateInputLayout fail.
    default: return DXGI_FORMAT_UNKNOWN;
    }
}

// Undefined leaves the switch for the final return, and setTopology then marks the topology as
// missing so that draws are skipped.
D3D11_PRIMITIVE_TOPOLOGY d3dTopology(Topology topology) {
    switch (topology) {
    case Topology::PointList: return D3D11_PRIMITIVE_TOPOLOGY_POINTLIST;
    case Topology::LineList: return D3D11_PRIMITIVE_TOPOLOGY_LINELIST;
    case Topology::LineStrip: return D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP;
    case Topology::TriangleList: return D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    case Topology::TriangleStrip: return D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;
    case Topology::Undefined: break;
    }
    return D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
}

// What a draw needs bound; Direct3D would draw nothing (and complain in its debug layer) without.
struct Bound {
    // True only while a real object is bound, not merely after a setter was called. The setters
    // and bindIndexBuffer keep them up to date.
    bool vertexShader = false, pixelShader = false, topology = false, indices = false;
    // The input buffers as the layer's caller bound them, to bind again when a map moves a ring's window.
    uint32_t vertexBuffers[kVertexSlots] = {}, vertexStrides[kVertexSlots] = {}, vertexOffsets[kVertexSlots] = {};
    uint32_t indexBuffer = 0, indexOffset = 0;
    DXGI_FORMAT indexFormat = DXGI_FORMAT_R16_UINT;
} bound;

// Binds from the stored values plus the buffer's current base. With a caller offset of 64 and a
// base of 4096 the slot starts at 4160; once the base moves to 8192, the same call binds 8256.
void bindVertexBuffer(uint32_t slot) {
    ID3D11Buffer* resource = state.buffers.get(bound.vertexBuffers[slot]);
    const UINT offset = bound.vertexOffsets[slot] + bufferBase(bound.vertexBuffers[slot]);
    state.context->IASetVertexBuffers(slot, 1, &resource, &bound.vertexStrides[slot], &offset);
}

void bindIndexBuffer() {
    ID3D11Buffer* resource = state.buffers.get(bound.indexBuffer);
    state.context->IASetIndexBuffer(resource, bound.indexFormat, bound.indexOffset + bufferBase(bound.indexBuffer));
    // Handle 0 or an unknown one yields null, which unbinds the index buffer and makes the indexed
    // draws return early.
    bound.indices = resource != nullptr;
}

// Indices are checked separately by the indexed draws. A vertex buffer and input layout are not
// demanded, since a vertex shader can work from the vertex number alone.
bool canDraw() { return device.created && bound.vertexShader && bound.pixelShader && bound.topology; }

// The stage's outputs (vertex) or inputs (pixel) that the other stage must match; system values
// are the rasterizer's business.
std::vector<Varying> varyingsOf(const ShaderCode& code) {
    std::vector<Varying> out;
    ID3D11ShaderReflection* reflection = nullptr;
    // code.source holds compiled bytecode here, not HLSL text. If it cannot be reflected the list
    // stays empty: an empty pixel list demands nothing, while an empty vertex list fails any pixel
    // shader that has inputs.
    if (FAILED(D3DReflect(code.source.data(), code.source.size(), IID_ID3D11ShaderReflection,
                          reinterpret_cast<void**>(&reflection))))
        return out;
    D3D11_SHADER_DESC desc{};
    const bool vertex = code.stage == ShaderStage::Vertex;
    if (SUCCEEDED(reflection->GetDesc(&desc))) {
        const UINT count = vertex ? desc.OutputParameters : desc.InputParameters;
        for (UINT i = 0; i < count; ++i) {
            D3D11_SIGNATURE_PARAMETER_DESC parameter{};
            const HRESULT result = vertex ? reflection->GetOutputParameterDesc(i, &parameter)
                                          : reflection->GetInputParameterDesc(i, &parameter);
            // Skips values such as SV_Position, which the pipeline supplies or consumes itself and
            // which need no partner in the other stage.
            if (FAILED(result) || parameter.SystemValueType != D3D_NAME_UNDEFINED) continue;
            // The name is copied because the reflection object owns the original string and is
            // released below.
            Varying varying{parameter.SemanticName ? parameter.SemanticName : "", parameter.SemanticIndex,
                            parameter.Mask};
            // HLSL semantics ignore case, so TexCoord and TEXCOORD must compare equal. The cast is
            // needed because toupper is undefined for negative char values.
            for (char& c : varying.semanticName) c = char(std::toupper(static_cast<unsigned char>(c)));
            out.push_back(std::move(varying));
        }
    }
    reflection->Release();
    return out;
}

void keepVaryings(std::vector<std::vector<Varying>>& table, uint32_t handle, std::vector<Varying> varyings) {
    // Handles start at 1: handle 3 in a table of 1 grows it to 3 and fills index 2. A handle of 0
    // would wrap around in the subtraction and must not get here.
    if (table.size() < handle) table.resize(handle);
    table[handle - 1] = std::move(varyings);
}

// Direct3D itself only warns (in its debug layer) when a pixel shader reads what the vertex shader
// does not write; OpenGL refuses to link such a pair, and so does this check.
bool stagesMeet(uint32_t vertexShader, uint32_t pixelShader) {
    // Both handles must already be known to be valid, which linkShaderStages ensures; the tables
    // are indexed without a check.
    const std::vector<Varying>& outputs = state.vertexOutputs[vertexShader - 1];
    for (const Varying& input : state.pixelInputs[pixelShader - 1]) {
        bool found = false;
        // Name and index must agree, and the output must cover each component the input declares.
        // Input xyz (0111) against output xy (0011) leaves 0100 and fails, while an xyzw output
        // (1111) leaves nothing and passes. Extra outputs do no harm.
        for (const Varying& output : outputs)
            found = found || (output.semanticName == input.semanticName &&
                              output.semanticIndex == input.semanticIndex && (input.mask & ~output.mask) == 0);
        // Stops at the first unmatched input, so the message names one even when several are
        // missing.
        if (!found) {
            platform::printError(L"Shader stages do not meet: the pixel shader reads " +
                                 platform::fromUtf8(input.semanticName) + std::to_wstring(input.semanticIndex) +
                                 L", which the vertex shader does not write");
            return false;
        }
    }
    return true;
}

}  // namespace

Status createVertexShader(const ShaderCode& code, VertexShader& out) {
    if (!device.created) return kStatusInvalidCall;
    if (code.stage != ShaderStage::Vertex || code.source.empty()) return kStatusInvalidArgument;
    ID3D11VertexShader* shader = nullptr;
    // A null class linkage means no dynamic linking. The device's own error code is folded into an
    // invalid-argument status.
    if (FAILED(state.device->CreateVertexShader(code.source.data(), code.source.size(), nullptr, &shader)))
        return kStatusInvalidArgument;
    // The table owns the shader from here. The handle must exist before the varyings are kept, as
    // they are filed under it.
    out.handle = state.vertexShaders.add(shader);
    keepVaryings(state.vertexOutputs, out.handle, varyingsOf(code));
    out.constantBlocks = code.constantBlocks;
    return kStatusOk;
}

Status createPixelShader(const ShaderCode& code, PixelShader& out) {
    if (!device.created) return kStatusInvalidCall;
    if (code.stage != ShaderStage::Pixel || code.source.empty()) return kStatusInvalidArgument;
    ID3D11PixelShader* shader = nullptr;
    if (FAILED(state.device->CreatePixelShader(code.source.data(), code.source.size(), nullptr, &shader)))
        return kStatusInvalidArgument;
    out.handle = state.pixelShaders.add(shader);
    // For a pixel shader the inputs are kept, as the side that makes demands on the vertex stage.
    keepVaryings(state.pixelInputs, out.handle, varyingsOf(code));
    out.constantBlocks = code.constantBlocks;
    return kStatusOk;
}

// Nothing is linked; the pair's signatures are checked once, a failed pair too.
Status linkShaderStages(const VertexShader& vertexShader, const PixelShader& pixelShader) {
    if (!device.created) return kStatusInvalidCall;
    if (!state.vertexShaders.get(vertexShader.handle) || !state.pixelShaders.get(pixelShader.handle))
        return kStatusInvalidArgument;
    // Verdicts are looked up by the pair of handles, so asking again for the same pair costs a
    // search and prints no second message.
    for (const PairCheck& pair : state.pairChecks)
        if (pair.vertexShader == vertexShader.handle && pair.pixelShader == pixelShader.handle)
            return pair.meets ? kStatusOk : kStatusFail;
    // Counts pairs checked for the first time; repeated requests have returned above.
    ++counters.programLinks;
    const bool meets = stagesMeet(vertexShader.handle, pixelShader.handle);
    // A failed pair is stored as well, so it gives the same status each time.
    state.pairChecks.push_back({vertexShader.handle, pixelShader.handle, meets});
    return meets ? kStatusOk : kStatusFail;
}

Status createInputLayout(const InputElementDesc* elements, uint32_t count, const ShaderCode& vertexShader,
                         InputLayout& out) {
    if (!device.created) return kStatusInvalidCall;
    InputLayout layout;
    // Checks the elements against the shader's reflected inputs and fills in the attributes used
    // below, before the device is asked.
    if (Status status = buildInputLayout(elements, count, vertexShader, layout); failed(status)) return status;
    std::vector<D3D11_INPUT_ELEMENT_DESC> descs(count);
    for (uint32_t i = 0; i < count; ++i)
        descs[i] = {elements[i].semanticName,
                    elements[i].semanticIndex,
                    dxgiFormat(elements[i].format),
                    elements[i].inputSlot,
                    layout.attributes[i].offset,
                    layout.attributes[i].perInstance ? D3D11_INPUT_PER_INSTANCE_DATA : D3D11_INPUT_PER_VERTEX_DATA,
                    elements[i].instanceStepRate};
    ID3D11InputLayout* made = nullptr;
    // Direct3D checks the elements against the input signature inside the vertex shader's
    // bytecode, so the compiled shader must be at hand. The layout then also fits other shaders
    // with the same signature.
    if (FAILED(state.device->CreateInputLayout(descs.data(), count, vertexShader.source.data(),
                                               vertexShader.source.size(), &made)))
        return kStatusInvalidArgument;
    layout.handle = state.inputLayouts.add(made);
    layout.created = true;
    // Written only on success, so a failed call leaves the caller's layout unchanged.
    out = std::move(layout);
    return kStatusOk;
}

void setVertexBuffer(const Buffer* buffer, uint32_t stride, uint32_t offset, uint32_t slot) {
    issueDeferredDraws();
    if (!device.created || slot >= kVertexSlots) return;
    // The values are stored before binding because bindVertexBuffer reads them from bound, as a
    // later rebind does. Handle 0 stands for no buffer and empties the slot.
    bound.vertexBuffers[slot] = buffer ? buffer->handle : 0;
    bound.vertexStrides[slot] = stride;
    bound.vertexOffsets[slot] = offset;
    bindVertexBuffer(slot);
}

void setIndexBuffer(const Buffer* buffer, Format format, uint32_t offset) {
    issueDeferredDraws();
    if (!device.created) return;
    // A four-byte format selects 32-bit indices; Unknown and other sizes mean 16-bit. Unknown is
    // tested first so that its size is not asked for.
    const bool wide = format != Format::Unknown && formatSize(format) == 4;
    bound.indexBuffer = buffer ? buffer->handle : 0;
    bound.indexFormat = wide ? DXGI_FORMAT_R32_UINT : DXGI_FORMAT_R16_UINT;
    bound.indexOffset = offset;
    bindIndexBuffer();
}

void rebindMovedBuffer(uint32_t handle) {
    // One buffer can feed several slots and hold indices as well, as a shared ring may, so the
    // search does not stop at the first match. Strides and offsets are the caller's earlier ones;
    // only the base differs.
    for (uint32_t slot = 0; slot < kVertexSlots; ++slot)
        if (handle == bound.vertexBuffers[slot]) bindVertexBuffer(slot);
    if (handle == bound.indexBuffer) bindIndexBuffer();
}

void setInputLayout(const InputLayout* layout) {
    issueDeferredDraws();
    if (!device.created) return;
    // Null is a valid layout for vertex shaders that take no buffer input.
    state.context->IASetInputLayout(layout ? state.inputLayouts.get(layout->handle) : nullptr);
}

void setTopology(Topology topology) {
    issueDeferredDraws();
    if (!device.created) return;
    state.context->IASetPrimitiveTopology(d3dTopology(topology));
    bound.topology = topology != Topology::Undefined;
}

void setVertexShader(const VertexShader* shader) {
    issueDeferredDraws();
    if (!device.created) return;
    ID3D11VertexShader* object = shader ? state.vertexShaders.get(shader->handle) : nullptr;
    state.context->VSSetShader(object, nullptr, 0);
    // An unknown handle counts as no shader, so draws are skipped until a real one is set. The
    // pixel stage follows the same rule.
    bound.vertexShader = object != nullptr;
}

void setPixelShader(const PixelShader* shader) {
    issueDeferredDraws();
    if (!device.created) return;
    ID3D11PixelShader* object = shader ? state.pixelShaders.get(shader->handle) : nullptr;
    state.context->PSSetShader(object, nullptr, 0);
    bound.pixelShader = object != nullptr;
}

// The layer's slots are shared by both stages (as OpenGL's uniform buffer bindings are), so a
// buffer goes to both.
void setConstantBuffer(ShaderStage, uint32_t slot, const Buffer* buffer) {
    issueDeferredDraws();
    if (!device.created || slot >= kConstantSlots) return;
    // A null resource unbinds the slot in both stages.
    ID3D11Buffer* resource = buffer ? state.buffers.get(buffer->handle) : nullptr;
    state.context->VSSetConstantBuffers(slot, 1, &resource);
    state.context->PSSetConstantBuffers(slot, 1, &resource);
}

ID3D11ShaderResourceView* shaderView(const Texture2D& texture) {
    // Views are made on first use and then shared by every slot and stage that samples the
    // texture. The table owns them.
    if (ID3D11ShaderResourceView* view = state.shaderViews.get(texture.handle)) return view;
    ID3D11Texture2D* resource = state.textures.get(texture.handle);
    ID3D11ShaderResourceView* view = nullptr;
    // Fails for an unknown handle and also for depth textures, which createTexture2D makes without
    // the shader-resource flag. The failure is not stored, and setTexture then binds null.
    if (!resource || FAILED(state.device->CreateShaderResourceView(resource, nullptr, &view))) return nullptr;
    // Views sit at their texture's index.
    if (state.shaderViews.objects.size() < texture.handle) state.shaderViews.objects.resize(texture.handle);
    state.shaderViews.objects[texture.handle - 1] = view;
    return view;
}

void setTexture(ShaderStage stage, uint32_t slot, const Texture2D* texture) {
    issueDeferredDraws();
    if (!device.created || slot >= kTextureSlots) return;
    ID3D11ShaderResourceView* view = texture ? shaderView(*texture) : nullptr;
    // Textures and samplers have separate slots for each stage in Direct3D, so the same number can
    // hold different textures in the vertex and pixel stages.
    if (stage == ShaderStage::Vertex) state.context->VSSetShaderResources(slot, 1, &view);
    else state.context->PSSetShaderResources(slot, 1, &view);
}

void setSampler(ShaderStage stage, uint32_t slot, const SamplerState* sampler) {
    issueDeferredDraws();
    // Samplers are held to the texture slot limit.
    if (!device.created || slot >= kTextureSlots) return;
    ID3D11SamplerState* object = sampler ? state.samplers.get(sampler->handle) : nullptr;
    if (stage == ShaderStage::Vertex) state.context->VSSetSamplers(slot, 1, &object);
    else state.context->PSSetSamplers(slot, 1, &object);
}

Status createSamplerState(const SamplerDesc& desc, SamplerState& out) {
    if (!device.created) return kStatusInvalidCall;
    // The range is checked for each filter, not just the anisotropic one, so a point sampler must
    // also carry a value from 1 to 16.
    if (desc.maxAnisotropy < 1 || desc.maxAnisotropy > 16) return kStatusInvalidArgument;
    D3D11_SAMPLER_DESC d{};
    switch (desc.filter) {
    case Filter::Point: d.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT; break;
    case Filter::Linear:
        // Without mipmaps the filter still smooths within a level but does not blend between
        // levels.
        d.Filter = desc.mipmaps ? D3D11_FILTER_MIN_MAG_MIP_LINEAR : D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT;
        break;
    case Filter::Anisotropic: d.Filter = D3D11_FILTER_ANISOTROPIC; break;
    }
    d.AddressU = d.AddressV = d.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
    d.MaxAnisotropy = desc.filter == Filter::Anisotropic ? desc.maxAnisotropy : 1;
    // Has no effect with these filters, as none is a comparison filter, but zero would not be a
    // valid value.
    d.ComparisonFunc = D3D11_COMPARISON_NEVER;
    // Without mipmaps only level 0 is read, whatever the texture holds.
    d.MaxLOD = desc.mipmaps ? D3D11_FLOAT32_MAX : 0.0f;
    ID3D11SamplerState* sampler = nullptr;
    if (HRESULT result = state.device->CreateSamplerState(&d, &sampler); FAILED(result)) return Status(result);
    // Nothing is shared here: equal descriptions still get a handle each, which
    // releaseSamplerState gives back.
    out.handle = state.samplers.add(sampler);
    out.desc = desc;
    return kStatusOk;
}

void releaseSamplerState(SamplerState& sampler) {
    // Once the device is gone its sampler table has been emptied, so an old handle is just
    // forgotten.
    if (sampler.handle && device.created) state.samplers.release(sampler.handle);
    sampler = SamplerState{};
}

void draw(uint32_t vertexCount, uint32_t startVertex) {
    issueDeferredDraws();
    // A draw with something missing does nothing and is not counted, so counters.draws holds the
    // calls that reached the context.
    if (!canDraw()) return;
    state.context->Draw(vertexCount, startVertex);
    ++counters.draws;
}

void drawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) {
    issueDeferredDraws();
    // Besides the shaders and topology, an index buffer must be bound. baseVertex is added to each
    // index: index 2 with a base of 100 reads vertex 102.
    if (!canDraw() || !bound.indices) return;
    state.context->DrawIndexed(indexCount, startIndex, baseVertex);
    ++counters.draws;
}

void drawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex, int32_t baseVertex) {
    issueDeferredDraws();
    if (!canDraw() || !bound.indices) return;
    // Instances start at 0, so per-instance data is moved along by the vertex buffer offset
    // instead.
    state.context->DrawIndexedInstanced(indexCount, instanceCount, startIndex, baseVertex, 0);
    // One call counts as one draw whatever the instance count: 500 instances add 1 to draws and
    // 500 to instances.
    ++counters.draws;
    counters.instances += instanceCount;
}

// Nothing outside this layer reaches the context, so nothing it holds goes stale.
void invalidateCachedState() { issueDeferredDraws(); }

void resetPipeline() {
    state.inputLayouts.clear();
    state.vertexShaders.clear();
    state.pixelShaders.clear();
    // Varyings and verdicts are filed under shader handles, so they have to go together with the
    // shader tables. Otherwise a shader that later got the same handle could meet an old verdict.
    state.vertexOutputs.clear();
    state.pixelInputs.clear();
    state.pairChecks.clear();
    // Makes canDraw false until the shaders and topology are set again. releaseDevice clears the
    // context's bindings just before, so the two stay in step.
    bound = Bound{};
}

}  // namespace gpu
