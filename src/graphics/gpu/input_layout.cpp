// Formats and the input layout's check, the same for every back end.
#include "graphics/gpu/input_layout.h"

#include "platform/platform.h"

#include <cctype>
#include <cstring>

namespace gpu {

// Turns a vertex layout description and a vertex shader's input signature into a list of
// attributes, refusing any pair that does not match both ways. Each element's format gives a
// scalar kind and component count for the check, and a byte size that moves the running offset of
// its input slot. Elements are matched to inputs by semantic first, then inputs left without an
// element are looked for. Mismatches of either sort are printed before the error status is
// returned.
uint32_t formatSize(Format format) {
    switch (format) {
    case Format::R8Unorm: return 1;
    case Format::R8G8B8A8Unorm:
    case Format::D32Float:
    case Format::R32Float:
    case Format::R32Uint: return 4;
    case Format::R32G32Float: return 8;
    case Format::R32G32B32Float: return 12;
    case Format::R32G32B32A32Float: return 16;
    case Format::Unknown: break;
    }
    return 0;
}

namespace {

// Only `a` is upper-cased, so `b` must already be upper case: "texcoord" matches "TEXCOORD", but
// no name matches a lower-case `b`. The length test comes first and keeps a[i] inside the string.
bool sameSemantic(const char* a, const std::string& b) {
    if (!a || std::strlen(a) != b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

// A null name reaches this, since it matches no input and is then reported; it prints as the index
// alone.
std::wstring elementName(const InputElementDesc& e) {
    return platform::fromUtf8(e.semanticName ? e.semanticName : "") + std::to_wstring(e.semanticIndex);
}

struct FormatTraits {
    uint32_t components = 0;
    ScalarKind kind = ScalarKind::Float;
};

// Formats without a case, such as R8G8B8A8Unorm, give 0 components, which buildInputLayout refuses
// even though formatSize knows their size.
FormatTraits traitsOf(Format format) {
    switch (format) {
    case Format::R32Float: return {1, ScalarKind::Float};
    case Format::R32G32Float: return {2, ScalarKind::Float};
    case Format::R32G32B32Float: return {3, ScalarKind::Float};
    case Format::R32G32B32A32Float: return {4, ScalarKind::Float};
    case Format::R32Uint: return {1, ScalarKind::Uint};
    default: return {};
    }
}

}  // namespace

Status buildInputLayout(const InputElementDesc* elements, uint32_t count, const ShaderCode& vertexShader,
                        InputLayout& out) {
    if (!elements || count == 0 || count > kMaxAttributes || vertexShader.stage != ShaderStage::Vertex)
        return kStatusInvalidArgument;
    // The locations index the attribute mask and the driver's table; a shader's own are small, so
    // any other comes from a damaged cache file.
    for (const SignatureElement& input : vertexShader.inputs)
        if (input.location >= kMaxAttributes || input.components == 0 || input.components > 4)
            return kStatusInvalidArgument;
    InputLayout layout;
    uint32_t offsets[kVertexSlots] = {};
    std::vector<bool> inputFed(vertexShader.inputs.size(), false);
    for (uint32_t i = 0; i < count; ++i) {
        const InputElementDesc& e = elements[i];
        const FormatTraits traits = traitsOf(e.format);
        const bool perInstance = e.inputClass == InputClassification::PerInstance;
        if (traits.components == 0 || e.inputSlot >= kVertexSlots || e.instanceStepRate != (perInstance ? 1u : 0u))
            return kStatusInvalidArgument;
        // A reference, so an explicit offset also moves the slot's running count: after R32Uint at
        // 16, an appended element lands at 20. Three appended elements of R32G32Float, R32G32Float
        // and R32Uint get 0, 8 and 16.
        uint32_t& offset = offsets[e.inputSlot];
        if (e.alignedByteOffset != kAppendAlignedElement) offset = e.alignedByteOffset;
        // The input count stands for "no match", being one past the last valid index.
        size_t match = vertexShader.inputs.size();
        for (size_t k = 0; k < vertexShader.inputs.size(); ++k) {
            const SignatureElement& input = vertexShader.inputs[k];
            if (sameSemantic(e.semanticName, input.semanticName) && input.semanticIndex == e.semanticIndex) match = k;
        }
        // Every element must feed an input of the same scalar kind.
        if (match == vertexShader.inputs.size() || vertexShader.inputs[match].kind != traits.kind) {
            platform::printError(L"Input layout: the vertex layout's " + elementName(e) +
                                 (match == vertexShader.inputs.size() ? L" is no input of the vertex shader"
                                                                      : L" is not of the shader input's type"));
            return kStatusInvalidArgument;
        }
        inputFed[match] = true;
        layout.attributes.push_back(
            {vertexShader.inputs[match].location, traits.components, offset, traits.kind, e.inputSlot, perInstance});
        offset += formatSize(e.format);
    }
    for (size_t k = 0; k < inputFed.size(); ++k) {
        if (inputFed[k]) continue;
        const SignatureElement& input = vertexShader.inputs[k];
        platform::printError(L"Input layout: the vertex shader's input " + platform::fromUtf8(input.semanticName) +
                             std::to_wstring(input.semanticIndex) + L" is fed by no element of the vertex layout");
        return kStatusInvalidArgument;
    }
    // Reached only when every check has passed, so earlier returns leave `out` alone. The move
    // also resets its handle to 0 and created to false.
    out = std::move(layout);
    return kStatusOk;
}

}  // namespace gpu
