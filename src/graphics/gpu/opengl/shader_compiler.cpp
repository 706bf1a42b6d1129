// HLSL to GLSL: shaderc (glslang's HLSL front end) compiles one entry point to SPIR-V, SPIRV-Cross
// writes it out as GLSL 3.30 and reports the interface. Stage varyings are renamed after their
// semantics so that a vertex and a pixel shader written separately still meet when linked, as
// they do in Direct3D.
#include "graphics/gpu/gpu.h"
#include "graphics/gpu/input_layout.h"
#include "graphics/gpu/opengl/opengl_internal.h"
#include "graphics/gpu/opengl/shader_cache.h"
#include "graphics/gpu/shader_source_bound.h"

#include "platform/platform.h"

#include <shaderc/shaderc.h>
#include <spirv_cross/spirv_cross_c.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace gpu {

namespace {

shaderc_compiler_t compiler() {
    static shaderc_compiler_t instance = shaderc_compiler_initialize();
    return instance;
}

// "TEXCOORD1" -> ("TEXCOORD", 1); names compare in upper case.
void splitSemantic(const char* semantic, std::string& name, uint32_t& index) {
    name = semantic ? semantic : "";
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    index = digits < name.size() ? uint32_t(std::strtoul(name.c_str() + digits, nullptr, 10)) : 0;
    name.resize(digits);
}

ScalarKind kindOf(spvc_basetype type) {
    switch (type) {
    case SPVC_BASETYPE_INT32: return ScalarKind::Int;
    case SPVC_BASETYPE_UINT32: return ScalarKind::Uint;
    default: return ScalarKind::Float;
    }
}

struct CrossContext {
    spvc_context context = nullptr;
    ~CrossContext() {
        if (context) spvc_context_destroy(context);
    }
};

void reportCrossError(spvc_context context, const std::wstring& path) {
    platform::printError(path + L": SPIR-V translation failed: " +
                         platform::fromUtf8(spvc_context_get_last_error_string(context)));
}

// Renames the stage's varyings after their semantics and gathers the vertex inputs, the constant
// blocks and the texture registers.
bool reflect(spvc_compiler compiler, ShaderCode& out) {
    spvc_resources resources = nullptr;
    if (spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS) return false;
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;

    const bool vertex = out.stage == ShaderStage::Vertex;
    // Varyings: the vertex stage's outputs and the pixel stage's inputs.
    spvc_resources_get_resource_list_for_type(
        resources, vertex ? SPVC_RESOURCE_TYPE_STAGE_OUTPUT : SPVC_RESOURCE_TYPE_STAGE_INPUT, &list, &count);
    for (size_t i = 0; i < count; ++i) {
        std::string name;
        uint32_t index = 0;
        splitSemantic(spvc_compiler_get_decoration_string(compiler, list[i].id, SpvDecorationUserSemantic), name,
                      index);
        if (name.empty()) continue;
        const std::string varying = "io_" + name + std::to_string(index);
        spvc_compiler_set_name(compiler, list[i].id, varying.c_str());
    }

    if (vertex) {
        spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT, &list, &count);
        for (size_t i = 0; i < count; ++i) {
            SignatureElement element;
            splitSemantic(spvc_compiler_get_decoration_string(compiler, list[i].id, SpvDecorationUserSemantic),
                          element.semanticName, element.semanticIndex);
            element.location = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationLocation);
            spvc_type type = spvc_compiler_get_type_handle(compiler, list[i].type_id);
            element.components = spvc_type_get_vector_size(type);
            element.kind = kindOf(spvc_type_get_basetype(type));
            // A matrix (or an array) takes one location per column (element), each its own
            // semantic index as in Direct3D's signature: FOO0 to FOO3 for a float4x4, each to be fed.
            uint32_t locations = std::max(1u, spvc_type_get_columns(type));
            for (unsigned d = 0; d < spvc_type_get_num_array_dimensions(type); ++d)
                if (spvc_type_array_dimension_is_literal(type, d))
                    locations *= std::max(1u, unsigned(spvc_type_get_array_dimension(type, d)));
            for (uint32_t k = 0; k < locations && k < kMaxAttributes; ++k) {
                out.inputs.push_back(element);
                ++element.semanticIndex;
                ++element.location;
            }
        }
    }

    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
    for (size_t i = 0; i < count; ++i) {
        ConstantBlock block;
        block.slot = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding);
        block.name = "ConstantBuffer" + std::to_string(block.slot);
        spvc_compiler_set_name(compiler, list[i].base_type_id, block.name.c_str());
        out.constantBlocks.push_back(block);
    }

    // Textures: HLSL's Texture2D is a separate image in SPIR-V; an array takes a register per element.
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SEPARATE_IMAGE, &list, &count);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t slot = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding);
        spvc_type type = spvc_compiler_get_type_handle(compiler, list[i].type_id);
        uint32_t elements = 1;
        for (unsigned d = 0; d < spvc_type_get_num_array_dimensions(type); ++d)
            if (spvc_type_array_dimension_is_literal(type, d))
                elements *= std::max(1u, unsigned(spvc_type_get_array_dimension(type, d)));
        for (uint32_t k = 0; k < elements && k < 32; ++k) out.textureSlots.push_back(slot + k);
    }
    return true;
}

// GLSL 3.30 samples a texture through a sampler joined to it: each texture gets one (a texture only
// read with Load a dummy one), named after its stage and register so that the linker can give it
// the texture unit of that slot.
bool combineTextures(spvc_compiler compiler, ShaderStage stage) {
    spvc_variable_id dummy = 0;
    if (spvc_compiler_build_dummy_sampler_for_combined_images(compiler, &dummy) != SPVC_SUCCESS ||
        spvc_compiler_build_combined_image_samplers(compiler) != SPVC_SUCCESS)
        return false;
    const spvc_combined_image_sampler* list = nullptr;
    size_t count = 0;
    if (spvc_compiler_get_combined_image_samplers(compiler, &list, &count) != SPVC_SUCCESS) return false;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t slot = spvc_compiler_get_decoration(compiler, list[i].image_id, SpvDecorationBinding);
        spvc_compiler_set_name(compiler, list[i].combined_id, textureUniformName(stage, slot).c_str());
    }
    return true;
}

// HLSL source to GLSL and its interface; code.stage is set.
Status translate(const std::wstring& path, const std::string& source, const char* entryPoint, const char* target,
                 shaderc_shader_kind kind, ShaderCode& code) {
    ++counters.shaderTranslations;
    shaderc_compile_options_t options = shaderc_compile_options_initialize();
    shaderc_compile_options_set_source_language(options, shaderc_source_language_hlsl);
    shaderc_compile_options_set_target_env(options, shaderc_target_env_opengl, 0);
    shaderc_compile_options_set_hlsl_io_mapping(options, true);
    shaderc_compile_options_set_hlsl_functionality1(options, true);
    shaderc_compile_options_set_auto_map_locations(options, true);
    shaderc_compile_options_set_auto_bind_uniforms(options, true);
    const std::string fileName = platform::toUtf8(path);
    shaderc_compilation_result_t result =
        shaderc_compile_into_spv(compiler(), source.data(), source.size(), kind, fileName.c_str(), entryPoint, options);
    shaderc_compile_options_release(options);
    if (!result || shaderc_result_get_compilation_status(result) != shaderc_compilation_status_success) {
        // For the shader's author: the compiler's own words, on standard error only.
        const char* message = result ? shaderc_result_get_error_message(result) : "no result";
        platform::printError(path + L": entry point \"" + platform::fromUtf8(entryPoint) + L"\" (" +
                             platform::fromUtf8(target) + L") does not compile:\n" +
                             platform::fromUtf8(std::string(message && *message ? message : "no diagnostics")));
        if (result) shaderc_result_release(result);
        return kStatusFail;
    }

    CrossContext cross;
    spvc_parsed_ir ir = nullptr;
    spvc_compiler glsl = nullptr;
    spvc_compiler_options crossOptions = nullptr;
    const char* translated = nullptr;
    bool ok = spvc_context_create(&cross.context) == SPVC_SUCCESS;
    ok = ok && spvc_context_parse_spirv(cross.context, reinterpret_cast<const SpvId*>(shaderc_result_get_bytes(result)),
                                        shaderc_result_get_length(result) / sizeof(SpvId), &ir) == SPVC_SUCCESS;
    shaderc_result_release(result);
    ok = ok && spvc_context_create_compiler(cross.context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                            &glsl) == SPVC_SUCCESS;
    ok = ok && reflect(glsl, code) && combineTextures(glsl, code.stage);
    ok = ok && spvc_compiler_create_compiler_options(glsl, &crossOptions) == SPVC_SUCCESS;
    if (ok) {
        spvc_compiler_options_set_uint(crossOptions, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
        spvc_compiler_options_set_bool(crossOptions, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
        spvc_compiler_options_set_bool(crossOptions, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION, SPVC_FALSE);
        // Clip-space depth 0..1 as the projections produce it; OpenGL's is -1..1.
        spvc_compiler_options_set_bool(crossOptions, SPVC_COMPILER_OPTION_FIXUP_DEPTH_CONVENTION, SPVC_TRUE);
        ok = spvc_compiler_install_compiler_options(glsl, crossOptions) == SPVC_SUCCESS;
    }
    ok = ok && spvc_compiler_compile(glsl, &translated) == SPVC_SUCCESS;
    if (!ok) {
        if (cross.context) reportCrossError(cross.context, path);
        return kStatusFail;
    }
    code.source = translated;
    return kStatusOk;
}

}  // namespace

Status compileShaderFromFile(const std::wstring& path, const char* entryPoint, const char* target, ShaderCode& out,
                             ShaderCacheUse cache) {
    ShaderCode code;
    shaderc_shader_kind kind;
    if (target && std::strcmp(target, "vs_4_0") == 0) {
        kind = shaderc_vertex_shader;
        code.stage = ShaderStage::Vertex;
    } else if (target && std::strcmp(target, "ps_4_0") == 0) {
        kind = shaderc_fragment_shader;
        code.stage = ShaderStage::Pixel;
    } else {
        return kStatusInvalidArgument;
    }
    if (!entryPoint || !*entryPoint) return kStatusInvalidArgument;

    std::string source;
    if (Status status = readBoundedShaderSource(path, source); failed(status)) return status;

    const uint64_t key = shaderKey(source, entryPoint, code.stage);
    const uint64_t slot = shaderSlot(path, entryPoint, code.stage);
    if (cache == ShaderCacheUse::Read && findCachedShader(slot, key, out)) return kStatusOk;
    if (Status status = translate(path, source, entryPoint, target, kind, code); failed(status)) return status;
    storeCachedShader(slot, key, code);
    out = std::move(code);
    return kStatusOk;
}

}  // namespace gpu
