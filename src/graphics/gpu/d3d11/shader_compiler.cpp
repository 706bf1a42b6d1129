// HLSL to bytecode with the system's compiler (D3DCompile), and the interface read back from the
// bytecode (D3DReflect): the vertex inputs for the input layout's check, the constant buffers and
// textures.
#include "graphics/gpu/d3d11/d3d11_internal.h"
#include "graphics/gpu/shader_source_bound.h"

#include "platform/platform.h"

#include <d3d11shader.h>
#include <d3dcompiler.h>

#include <cctype>
#include <cstring>

namespace gpu {

namespace {

std::string upperCase(const char* text) {
    std::string out = text ? text : "";
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

ScalarKind kindOf(D3D_REGISTER_COMPONENT_TYPE type) {
    switch (type) {
    case D3D_REGISTER_COMPONENT_SINT32: return ScalarKind::Int;
    case D3D_REGISTER_COMPONENT_UINT32: return ScalarKind::Uint;
    default: return ScalarKind::Float;
    }
}

uint32_t componentCount(BYTE mask) {
    uint32_t count = 0;
    for (; mask; mask &= BYTE(mask - 1)) ++count;
    return count;
}

// The vertex inputs (system values aside: no buffer feeds them), the constant buffers and the
// texture registers.
bool reflect(ShaderCode& code) {
    ID3D11ShaderReflection* reflection = nullptr;
    if (FAILED(D3DReflect(code.source.data(), code.source.size(), IID_ID3D11ShaderReflection,
                          reinterpret_cast<void**>(&reflection))))
        return false;
    D3D11_SHADER_DESC desc{};
    bool ok = SUCCEEDED(reflection->GetDesc(&desc));
    for (UINT i = 0; ok && code.stage == ShaderStage::Vertex && i < desc.InputParameters; ++i) {
        D3D11_SIGNATURE_PARAMETER_DESC parameter{};
        ok = SUCCEEDED(reflection->GetInputParameterDesc(i, &parameter));
        if (!ok || parameter.SystemValueType != D3D_NAME_UNDEFINED) continue;
        SignatureElement element;
        element.semanticName = upperCase(parameter.SemanticName);
        element.semanticIndex = parameter.SemanticIndex;
        element.location = parameter.Register;
        element.components = componentCount(parameter.Mask);
        element.kind = kindOf(parameter.ComponentType);
        code.inputs.push_back(element);
    }
    for (UINT i = 0; ok && i < desc.BoundResources; ++i) {
        D3D11_SHADER_INPUT_BIND_DESC binding{};
        ok = SUCCEEDED(reflection->GetResourceBindingDesc(i, &binding));
        if (ok && binding.Type == D3D_SIT_CBUFFER)
            code.constantBlocks.push_back({binding.Name ? binding.Name : "", binding.BindPoint});
        if (ok && binding.Type == D3D_SIT_TEXTURE)
            for (UINT k = 0; k < binding.BindCount && k < 32; ++k) code.textureSlots.push_back(binding.BindPoint + k);
    }
    reflection->Release();
    return ok;
}

Status compile(const std::wstring& path, const std::string& source, const char* entryPoint, const char* target,
               ShaderCode& code) {
    const std::string fileName = platform::toUtf8(path);
    ID3DBlob* bytecode = nullptr;
    ID3DBlob* errors = nullptr;
    // No include handler: the shaders are single files, as the OpenGL back end's compiler sees them.
    const HRESULT result = D3DCompile(source.data(), source.size(), fileName.c_str(), nullptr, nullptr, entryPoint,
                                      target, D3DCOMPILE_ENABLE_STRICTNESS, 0, &bytecode, &errors);
    std::string diagnostics;
    if (errors) {
        diagnostics.assign(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
        errors->Release();
    }
    if (FAILED(result) || !bytecode) {
        // For the shader's author: the compiler's own words, on standard error only.
        platform::printError(path + L": entry point \"" + platform::fromUtf8(entryPoint) + L"\" (" +
                             platform::fromUtf8(target) + L") does not compile:\n" +
                             platform::fromUtf8(diagnostics.empty() ? "no diagnostics" : diagnostics));
        if (bytecode) bytecode->Release();
        return kStatusFail;
    }
    code.source.assign(static_cast<const char*>(bytecode->GetBufferPointer()), bytecode->GetBufferSize());
    bytecode->Release();
    if (!reflect(code)) {
        platform::printError(path + L": the compiled shader cannot be reflected");
        return kStatusFail;
    }
    return kStatusOk;
}

}  // namespace

Status compileShaderSource(const std::wstring& name, const std::string& source, const char* entryPoint,
                           ShaderStage stage, ShaderCode& out) {
    ShaderCode code;
    code.stage = stage;
    const char* target = stage == ShaderStage::Vertex ? "vs_4_0" : "ps_4_0";
    if (Status status = compile(name, source, entryPoint, target, code); failed(status)) return status;
    out = std::move(code);
    return kStatusOk;
}

Status compileShaderFromFile(const std::wstring& path, const char* entryPoint, const char* target, ShaderCode& out,
                             ShaderCacheUse) {
    ShaderCode code;
    if (target && std::strcmp(target, "vs_4_0") == 0) code.stage = ShaderStage::Vertex;
    else if (target && std::strcmp(target, "ps_4_0") == 0) code.stage = ShaderStage::Pixel;
    else return kStatusInvalidArgument;
    if (!entryPoint || !*entryPoint) return kStatusInvalidArgument;

    // Read here rather than by D3DCompileFromFile: the same read failures as on Linux, and the
    // bounds apply to exactly what is compiled.
    std::string source;
    if (Status status = readBoundedShaderSource(path, source); failed(status)) return status;

    ++counters.shaderTranslations;
    if (Status status = compile(path, source, entryPoint, target, code); failed(status)) return status;
    out = std::move(code);
    return kStatusOk;
}

// Compiling to bytecode takes milliseconds, not the translation's hundreds: no cache yet.
void setShaderCacheFolder(const std::wstring&) {}

}  // namespace gpu
