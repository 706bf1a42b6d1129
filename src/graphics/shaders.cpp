// Shader programs: the four programs made from "plain" and "plain_3D", and binding with a cache of
// the program bound last.
#include "core/log.h"
#include "core/paths.h"
#include "core/status.h"
#include "graphics/graphics.h"

namespace graphics {

using gpu::InputElementDesc;

const InputElementDesc colorVertexElements[2] = {
    {"POSITION", 0, gpu::Format::R32G32B32Float, 0, 0, gpu::InputClassification::PerVertex, 0},
    {"COLOR", 0, gpu::Format::R32G32B32A32Float, 0, gpu::kAppendAlignedElement, gpu::InputClassification::PerVertex, 0},
};
const InputElementDesc meshVertexElements[3] = {
    {"POSITION", 0, gpu::Format::R32G32B32Float, 0, 0, gpu::InputClassification::PerVertex, 0},
    {"NORMAL", 0, gpu::Format::R32G32B32Float, 0, gpu::kAppendAlignedElement, gpu::InputClassification::PerVertex, 0},
    {"TEXCOORD", 0, gpu::Format::R32G32Float, 0, gpu::kAppendAlignedElement, gpu::InputClassification::PerVertex, 0},
};

const InputElementDesc skinnedVertexElements[5] = {
    {"POSITION", 0, gpu::Format::R32G32B32Float, 0, 0, gpu::InputClassification::PerVertex, 0},
    {"NORMAL", 0, gpu::Format::R32G32B32Float, 0, gpu::kAppendAlignedElement, gpu::InputClassification::PerVertex, 0},
    {"TEXCOORD", 0, gpu::Format::R32G32Float, 0, gpu::kAppendAlignedElement, gpu::InputClassification::PerVertex, 0},
    {"BLENDINDICES", 0, gpu::Format::R32G32B32A32Float, 0, gpu::kAppendAlignedElement,
     gpu::InputClassification::PerVertex, 0},
    {"BLENDWEIGHT", 0, gpu::Format::R32G32B32A32Float, 0, gpu::kAppendAlignedElement,
     gpu::InputClassification::PerVertex, 0},
};

ShaderProgram colorProgram;
ShaderProgram skinnedProgram;
ShaderProgram meshProgramLarge;
ShaderProgram meshProgram;
ShaderProgram colorProgramLarge;
ShaderProgram* currentShaderProgram = nullptr;

namespace {

bool check(Status status, const wchar_t* message) {
    core::lastStatus = status;
    if (succeeded(status)) return true;
    core::reportFailure(message, status);
    return false;
}

constexpr const wchar_t* kCompileFailed = L"Unable to compile shader from file.\nError code: %s (0x%X)";
constexpr const wchar_t* kCreateFailed = L"Unable to create shader.\nError code: %s (0x%X)";

}  // namespace

bool loadShaderProgram(ShaderProgram& program, const InputElementDesc* elements, uint32_t elementCount,
                       uint32_t vertexStride, uint32_t vertexCapacity, const wchar_t* name) {
    const std::wstring path = core::makeAssetPath(L"/Shaders/", std::wstring(name) + L".hlsl");

    gpu::ShaderCode vertexCode;
    if (!check(gpu::compileShaderFromFile(path, "VShader", "vs_4_0", vertexCode), kCompileFailed)) return false;
    if (!check(gpu::createVertexShader(vertexCode, program.vertexShader), kCreateFailed)) return false;
    if (!check(gpu::createInputLayout(elements, elementCount, vertexCode, program.inputLayout),
               L"Unable to create input layout from shader.\nError code: %s (0x%X)"))
        return false;

    gpu::ShaderCode pixelCode;
    if (!check(gpu::compileShaderFromFile(path, "PShader", "ps_4_0", pixelCode), kCompileFailed)) return false;
    if (!check(gpu::createPixelShader(pixelCode, program.pixelShader), kCreateFailed)) return false;
    // A pair that compiles can still fail to link (a constant buffer over the driver's limit):
    // found here, it ends start-up instead of leaving the draws that use it out.
    if (!check(gpu::linkShaderStages(program.vertexShader, program.pixelShader), kCreateFailed)) return false;

    gpu::BufferDesc desc;
    desc.byteWidth = vertexStride * vertexCapacity;
    desc.bind = gpu::BindFlag::VertexBuffer;
    desc.dynamic = true;
    if (!check(gpu::createBuffer(desc, nullptr, program.vertexBuffer),
               L"Unable to create shader's vertex buffer.\nError code: %s (0x%X)"))
        return false;

    program.vertexStride = vertexStride;
    program.vertexCapacity = vertexCapacity;
    program.elementDescs = elements;
    program.loaded = true;
    return true;
}

Status loadShaders() {
    core::writeLog(core::LogPlain, true, L"Loading shaders...");
    gpu::setShaderCacheFolder(core::makeBasePath(L"ShaderCache"));
    if (!loadShaderProgram(colorProgram, colorVertexElements, 2, sizeof(ColorVertex), 512, L"plain"))
        return core::lastStatus;
    if (!loadShaderProgram(meshProgramLarge, meshVertexElements, 3, sizeof(MeshVertex), 2018, L"plain_3D"))
        return core::lastStatus;
    if (!loadShaderProgram(meshProgram, meshVertexElements, 3, sizeof(MeshVertex), 512, L"plain_3D"))
        return core::lastStatus;
    if (!loadShaderProgram(colorProgramLarge, colorVertexElements, 2, sizeof(ColorVertex), 2018, L"plain"))
        return core::lastStatus;
    core::writeLog(core::LogSuccess, false, L" done!\n");
    return kStatusOk;
}

Status loadSkinnedShader() {
    core::writeLog(core::LogPlain, true, L"Loading the skinned character's shader...");
    if (!loadShaderProgram(skinnedProgram, skinnedVertexElements, 5, sizeof(SkinnedVertex), 2018, L"skinned_3D"))
        return core::lastStatus;
    gpu::TextureDesc palette;
    palette.width = 4;
    palette.height = kMaxPaletteBones;
    palette.format = gpu::Format::R32G32B32A32Float;
    core::lastStatus = gpu::createTexture2D(palette, paletteTexture);
    if (failed(core::lastStatus))
        return core::reportFailure(L"Unable to create texture.\nError code: %s (0x%X)", core::lastStatus);
    gpu::setTexture(gpu::ShaderStage::Vertex, 0, &paletteTexture);
    core::writeLog(core::LogSuccess, false, L" done!\n");
    return kStatusOk;
}

bool bindShaderProgram(ShaderProgram& program) {
    if (!program.loaded) return false;
    if (&program == currentShaderProgram) return true;
    currentShaderProgram = &program;
    gpu::setVertexBuffer(&program.vertexBuffer, program.vertexStride, program.vertexOffset);
    gpu::setVertexShader(&program.vertexShader);
    gpu::setPixelShader(&program.pixelShader);
    gpu::setInputLayout(&program.inputLayout);
    return true;
}

void forgetBoundShaderProgram() { currentShaderProgram = nullptr; }

}  // namespace graphics
