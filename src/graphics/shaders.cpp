// Shader programs: the four programs made from "plain" and "plain_3D", and binding with a cache of
// the program bound last.
#include "core/log.h"
#include "core/paths.h"
#include "core/status.h"
#include "graphics/graphics.h"
#include "graphics/graphics_internal.h"
#include "platform/platform.h"

#include <algorithm>

namespace graphics {

using gpu::InputElementDesc;

// The elements follow the field order of ColorVertex: position in bytes 0 to 11, then the colour
// appended at byte 12, 28 bytes in all. A field moved or added there must be matched here, or the
// stage reads the wrong bytes.
const InputElementDesc colorVertexElements[2] = {
    {"POSITION", 0, gpu::Format::R32G32B32Float, 0, 0, gpu::InputClassification::PerVertex, 0},
    {"COLOR", 0, gpu::Format::R32G32B32A32Float, 0, gpu::kAppendAlignedElement, gpu::InputClassification::PerVertex, 0},
};
// Appended offsets put the normal at byte 12 and the texture coordinate at byte 24, so one vertex
// spans 32 bytes.
const InputElementDesc meshVertexElements[3] = {
    {"POSITION", 0, gpu::Format::R32G32B32Float, 0, 0, gpu::InputClassification::PerVertex, 0},
    {"NORMAL", 0, gpu::Format::R32G32B32Float, 0, gpu::kAppendAlignedElement, gpu::InputClassification::PerVertex, 0},
    {"TEXCOORD", 0, gpu::Format::R32G32Float, 0, gpu::kAppendAlignedElement, gpu::InputClassification::PerVertex, 0},
};

// Offsets come out as 0, 12, 24, 32 and 48, 64 bytes in all. The bone indices are declared as
// floats, like the weights, so the vertex shader receives them as floats too.
const InputElementDesc skinnedVertexElements[5] = {
    {"POSITION", 0, gpu::Format::R32G32B32Float, 0, 0, gpu::InputClassification::PerVertex, 0},
    {"NORMAL", 0, gpu::Format::R32G32B32Float, 0, gpu::kAppendAlignedElement, gpu::InputClassification::PerVertex, 0},
    {"TEXCOORD", 0, gpu::Format::R32G32Float, 0, gpu::kAppendAlignedElement, gpu::InputClassification::PerVertex, 0},
    {"BLENDINDICES", 0, gpu::Format::R32G32B32A32Float, 0, gpu::kAppendAlignedElement,
     gpu::InputClassification::PerVertex, 0},
    {"BLENDWEIGHT", 0, gpu::Format::R32G32B32A32Float, 0, gpu::kAppendAlignedElement,
     gpu::InputClassification::PerVertex, 0},
};

// The unit box's corners or a mesh's vertices (slot 0, the mesh vertex's position and normal), then per instance the
// world matrix's rows, the rotation rows, the half extents and the colour (slot 1, BoxInstance).
const InputElementDesc boxVertexElements[11] = {
    {"POSITION", 0, gpu::Format::R32G32B32Float, 0, 0, gpu::InputClassification::PerVertex, 0},
    {"NORMAL", 0, gpu::Format::R32G32B32Float, 0, gpu::kAppendAlignedElement, gpu::InputClassification::PerVertex, 0},
    {"WORLD", 0, gpu::Format::R32G32B32A32Float, 1, 0, gpu::InputClassification::PerInstance, 1},
    {"WORLD", 1, gpu::Format::R32G32B32A32Float, 1, gpu::kAppendAlignedElement, gpu::InputClassification::PerInstance,
     1},
    {"WORLD", 2, gpu::Format::R32G32B32A32Float, 1, gpu::kAppendAlignedElement, gpu::InputClassification::PerInstance,
     1},
    {"WORLD", 3, gpu::Format::R32G32B32A32Float, 1, gpu::kAppendAlignedElement, gpu::InputClassification::PerInstance,
     1},
    {"ROTATION", 0, gpu::Format::R32G32B32A32Float, 1, gpu::kAppendAlignedElement,
     gpu::InputClassification::PerInstance, 1},
    {"ROTATION", 1, gpu::Format::R32G32B32A32Float, 1, gpu::kAppendAlignedElement,
     gpu::InputClassification::PerInstance, 1},
    {"ROTATION", 2, gpu::Format::R32G32B32A32Float, 1, gpu::kAppendAlignedElement,
     gpu::InputClassification::PerInstance, 1},
    {"EXTENT", 0, gpu::Format::R32G32B32A32Float, 1, gpu::kAppendAlignedElement, gpu::InputClassification::PerInstance,
     1},
    {"COLOR", 0, gpu::Format::R32G32B32A32Float, 1, gpu::kAppendAlignedElement, gpu::InputClassification::PerInstance,
     1},
};

// Room for 512 vertices; colorProgramLarge has the same layout and shader file with room for 2018.
// The batch in primitives.cpp never grows beyond the capacity of the program it draws with.
ShaderProgram colorProgram;
ShaderProgram boxProgram;
ShaderProgram skinnedProgram;
ShaderProgram meshProgramLarge;
ShaderProgram meshProgram;
ShaderProgram colorProgramLarge;
// The program bound last, null before the first bind and after forgetBoundShaderProgram. The draws
// take their program from here, and the skinned draws compare it with the address of
// skinnedProgram, so a copy of a program would not do.
ShaderProgram* currentShaderProgram = nullptr;

namespace {

// Stores the status in core::lastStatus on success as well as failure, which is why the loaders
// below can return core::lastStatus once loadShaderProgram has given false.
bool check(Status status, const wchar_t* message) {
    core::lastStatus = status;
    if (succeeded(status)) return true;
    core::reportFailure(message, status);
    return false;
}

constexpr const wchar_t* kCompileFailed = L"Unable to compile shader from file.\nError code: %s (0x%X)";
constexpr const wchar_t* kCreateFailed = L"Unable to create shader.\nError code: %s (0x%X)";
constexpr const wchar_t* kLayoutFailed = L"Unable to create input layout from shader.\nError code: %s (0x%X)";

// What makeStages hands back. A default-made one means success; each failure carries a message, so
// the null message never reaches a report.
struct Outcome {
    Status status = kStatusOk;
    const wchar_t* message = nullptr;  // for the failure's box
    bool cachedCodeRefused = false;    // the step that failed used code from the shader cache
};

// "b0, b2" of the register bits; "none" when there are none.
std::wstring registerList(wchar_t kind, uint32_t registers) {
    // Walks the bits from low to high: registers = 5 (binary 101) with kind 'b' gives "b0, b2".
    std::wstring list;
    for (uint32_t r = 0; r < 32; ++r)
        if (registers >> r & 1u) list += (list.empty() ? L"" : L", ") + std::wstring(1, kind) + std::to_wstring(r);
    return list.empty() ? L"none" : list;
}

// A constant buffer or texture in a register the draws leave empty reads zeros: the draws show
// nothing and nobody says why. The reason goes to standard error, as the compiler's do.
Status checkRegisters(const std::wstring& path, const char* entryPoint, const gpu::ShaderCode& code,
                      uint32_t constantRegisters, uint32_t textureRegisters) {
    // The range test comes first because shifting a 32-bit value by 32 or more is undefined; a
    // slot that high counts as not bound.
    auto bound = [](uint32_t slot, uint32_t registers) { return slot < 32 && (registers >> slot & 1u); };
    auto refuse = [&](const wchar_t* what, wchar_t kind, uint32_t slot, uint32_t registers) {
        platform::printError(path + L": entry point \"" + platform::fromUtf8(entryPoint) + L"\" reads " + what +
                             L" in register " + std::wstring(1, kind) + std::to_wstring(slot) +
                             L", which the program does not bind (it binds " + registerList(kind, registers) + L")");
        return kStatusInvalidArgument;
    };
    // Constant buffers are looked at before textures and the first offending register ends the
    // check, so one entry point prints at most one line.
    for (const gpu::ConstantBlock& block : code.constantBlocks)
        if (!bound(block.slot, constantRegisters))
            return refuse(L"a constant buffer", L'b', block.slot, constantRegisters);
    for (uint32_t slot : code.textureSlots)
        if (!bound(slot, textureRegisters)) return refuse(L"a texture", L't', slot, textureRegisters);
    return kStatusOk;
}

// The two stages, their input layout and their link.
Outcome makeStages(ShaderProgram& program, const InputElementDesc* elements, uint32_t elementCount,
                   const std::wstring& path, const ShaderRegisters& registers, const ProgramSource& source,
                   gpu::ShaderCacheUse cache) {
    // The vertex code must outlive the creation of the shader: the input layout is made against
    // it, and the link step still asks whether it came from the cache. The first failing step
    // returns at once and leaves the program partly filled, which the caller has to deal with.
    gpu::ShaderCode vertexCode;
    // A compile failure leaves cachedCodeRefused false, so loadShaderProgram does not try a second
    // time.
    if (Status s = gpu::compileShaderFromFile(path, source.vertexEntry, "vs_4_0", vertexCode, cache); failed(s))
        return {s, kCompileFailed};
    // Both stages share one set of constant registers, but each has its own set of texture
    // registers.
    if (Status s = checkRegisters(path, source.vertexEntry, vertexCode, registers.constants, registers.vertexTextures);
        failed(s))
        return {s, kCreateFailed, vertexCode.fromCache};
    if (Status s = gpu::createVertexShader(vertexCode, program.vertexShader); failed(s))
        return {s, kCreateFailed, vertexCode.fromCache};
    if (Status s = gpu::createInputLayout(elements, elementCount, vertexCode, program.inputLayout); failed(s))
        return {s, kLayoutFailed, vertexCode.fromCache};

    gpu::ShaderCode pixelCode;
    if (Status s = gpu::compileShaderFromFile(path, source.pixelEntry, "ps_4_0", pixelCode, cache); failed(s))
        return {s, kCompileFailed};
    if (Status s = checkRegisters(path, source.pixelEntry, pixelCode, registers.constants, registers.pixelTextures);
        failed(s))
        return {s, kCreateFailed, pixelCode.fromCache};
    if (Status s = gpu::createPixelShader(pixelCode, program.pixelShader); failed(s))
        return {s, kCreateFailed, pixelCode.fromCache};
    // A pair that compiles can still fail to link (a constant buffer over the driver's limit):
    // found here, it ends start-up instead of leaving the draws that use it out.
    if (Status s = gpu::linkShaderStages(program.vertexShader, program.pixelShader); failed(s))
        return {s, kCreateFailed, vertexCode.fromCache || pixelCode.fromCache};
    return {};
}

}  // namespace

// Builds the stages, then the vertex buffer, and fills in the remaining fields only when both
// exist. On failure it returns false with the failure reported and its status in core::lastStatus.
bool loadShaderProgram(ShaderProgram& program, const InputElementDesc* elements, uint32_t elementCount,
                       uint32_t vertexStride, uint32_t vertexCapacity, const wchar_t* name,
                       const ShaderRegisters& registers, const ProgramSource& source) {
    const std::wstring path = core::makeAssetPath(L"/Shaders/", std::wstring(name) + L".hlsl");

    Outcome outcome = makeStages(program, elements, elementCount, path, registers, source, gpu::ShaderCacheUse::Read);
    // A cache file with a right checksum can still hold code this driver refuses (written under
    // another driver, or crafted): the source is translated again, its code replaces the file, and
    // only a failure of that ends start-up.
    if (outcome.cachedCodeRefused) {
        // Clears whatever stages the refused attempt had already made, so the second one starts
        // from an empty program. There is no third attempt: the new outcome goes straight to the
        // check below.
        program = ShaderProgram{};
        outcome = makeStages(program, elements, elementCount, path, registers, source, gpu::ShaderCacheUse::Replace);
    }
    if (!check(outcome.status, outcome.message)) return false;

    gpu::BufferDesc desc;
    // Fixed at load time: a stride of 28 bytes and a capacity of 512 make 14336 bytes. fillBuffer
    // refuses a larger fill with kStatusDispBufferTooSmall.
    desc.byteWidth = vertexStride * vertexCapacity;
    desc.bind = gpu::BindFlag::VertexBuffer;
    // Vertices given with the source are uploaded once, at creation; without them the buffer is
    // dynamic, so that fillBuffer can map and rewrite it for the draws.
    desc.dynamic = source.staticVertices == nullptr;
    if (!check(gpu::createBuffer(desc, source.staticVertices, program.vertexBuffer),
               L"Unable to create shader's vertex buffer.\nError code: %s (0x%X)"))
        return false;

    program.vertexStride = vertexStride;
    program.vertexCapacity = vertexCapacity;
    // Keeps the pointer, not a copy, so the element array must live as long as the program; the
    // arrays above have static storage.
    program.elementDescs = elements;
    // A single per-instance element is enough. The draws then pass world and tint through
    // setMeshInstance and draw one instance, instead of using setDrawConstants and a plain indexed
    // draw.
    program.worldPerInstance = std::any_of(elements, elements + elementCount, [](const InputElementDesc& e) {
        return e.inputClass == gpu::InputClassification::PerInstance;
    });
    // Set last, so bindShaderProgram turns away a program whose loading stopped halfway.
    program.loaded = true;
    return true;
}

// Loads the programs one after another and stops at the first failure, handing back its status.
Status loadShaders() {
    core::writeLog(core::LogPlain, true, L"Loading shaders...");
    // Must come before the first program, as loadShaderProgram starts by compiling with
    // ShaderCacheUse::Read.
    gpu::setShaderCacheFolder(core::makeBasePath(L"ShaderCache"));
    if (!loadShaderProgram(colorProgram, colorVertexElements, 2, sizeof(ColorVertex), 512, L"plain", kPlainRegisters))
        return core::lastStatus;
    // The lit meshes go through the boxes' entry points too: one pair of stages for the driver to
    // translate and compile, not two.
    const ProgramSource instanced{"VShaderBoxes", "PShaderBoxes"};
    // The box layout reads only position and normal from slot 0, while the stride stays that of a
    // whole MeshVertex, so the texture coordinates are stepped over. Its per-instance elements
    // make worldPerInstance true for both mesh programs.
    if (!loadShaderProgram(meshProgramLarge, boxVertexElements, 11, sizeof(MeshVertex), 2018, L"plain_3D",
                           kPlainRegisters, instanced))
        return core::lastStatus;
    if (!loadShaderProgram(meshProgram, boxVertexElements, 11, sizeof(MeshVertex), 512, L"plain_3D", kPlainRegisters,
                           instanced))
        return core::lastStatus;
    // 2018 must stay within kBatchVertices (2048) in primitives.cpp, since reserve caps a batch at
    // the smaller of the two.
    if (!loadShaderProgram(colorProgramLarge, colorVertexElements, 2, sizeof(ColorVertex), 2018, L"plain",
                           kPlainRegisters))
        return core::lastStatus;
    if (Status status = loadBoxProgram(); failed(status)) return status;
    core::writeLog(core::LogSuccess, false, L" done!\n");
    return kStatusOk;
}

// Loads the skinned program, then the palette texture its vertex stage reads, then the pixel
// stage's texture and sampler defaults.
Status loadSkinnedShader() {
    core::writeLog(core::LogPlain, true, L"Loading the skinned character's shader...");
    if (!loadShaderProgram(skinnedProgram, skinnedVertexElements, 5, sizeof(SkinnedVertex), 2018, L"skinned_3D",
                           kSkinnedRegisters))
        return core::lastStatus;
    gpu::TextureDesc palette;
    // One row per bone: four texels of four floats are 16 floats, or 64 bytes, exactly one Matrix.
    // The skinned draws upload their palette with sizeof(Matrix) as the row size, and refuse more
    // than kMaxPaletteBones bones.
    palette.width = 4;
    palette.height = kMaxPaletteBones;
    palette.format = gpu::Format::R32G32B32A32Float;
    core::lastStatus = gpu::createTexture2D(palette, paletteTexture);
    if (failed(core::lastStatus))
        return core::reportFailure(L"Unable to create texture.\nError code: %s (0x%X)", core::lastStatus);
    gpu::setTexture(gpu::ShaderStage::Vertex, kBonePaletteRegister, &paletteTexture);
    // loadMeshTextureDefaults reports its own failure, so the status is only passed on.
    if (Status s = loadMeshTextureDefaults(); failed(s)) return s;
    core::writeLog(core::LogSuccess, false, L" done!\n");
    return kStatusOk;
}

// Returns false for a program that is not loaded and leaves the earlier binding in place.
bool bindShaderProgram(ShaderProgram& program) {
    if (!program.loaded) return false;
    // Skips the GPU calls when the program is already current. This holds only while the GPU
    // bindings still match the pointer, which is why drawStatic puts the program's vertex buffer
    // back after drawing a static mesh.
    if (&program == currentShaderProgram) return true;
    // A batch still held back is not redirected by this change, as issueBatch draws with the
    // program stored in the batch.
    currentShaderProgram = &program;
    gpu::setVertexBuffer(&program.vertexBuffer, program.vertexStride, program.vertexOffset);
    gpu::setVertexShader(&program.vertexShader);
    gpu::setPixelShader(&program.pixelShader);
    gpu::setInputLayout(&program.inputLayout);
    return true;
}

// Changes no GPU state; it makes the next bindShaderProgram set everything again, even for the
// same program. Until then the draws that need a current program return without drawing.
void forgetBoundShaderProgram() { currentShaderProgram = nullptr; }

}  // namespace graphics
