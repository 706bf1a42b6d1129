// Shaders, input layouts, the bound pipeline and the draws. Direct3D binds the two shader stages
// separately; OpenGL wants one linked program, so each pair of stages is linked once (at start-up
// through linkShaderStages, or on first use) and kept, a failed pair too. Vertex input is
// re-specified only when the layout or the vertex buffer changed.
#include "graphics/gpu/input_layout.h"
#include "graphics/gpu/opengl/opengl_internal.h"

#include "platform/platform.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

namespace gpu {

namespace {

// Programs made from the same source share one shader object: the driver compiles each distinct
// source once, and pairs of shared objects link once.
Status createShader(GLenum type, const ShaderCode& code, GLuint& out) {
    // Leaves out untouched on every failure. A failed compile is not remembered, so asking again
    // for the same source compiles and reports it again.
    if (!device.created) return kStatusInvalidCall;
    // The stage type is compared as well as the text, so a match can stand in for a new shader
    // object. A hit returns the existing handle and adds no second entry, so several VertexShader
    // or PixelShader objects may hold the same handle.
    for (const ShaderBlocks& made : state.shaderBlocks) {
        if (made.type != type || made.source != code.source) continue;
        out = made.shader;
        return kStatusOk;
    }
    GLuint shader = glCreateShader(type);
    const char* text = code.source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // OpenGL cuts the log to the buffer and ends it with a zero, so a long message loses its
        // tail but stays a valid string.
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        platform::printError(L"OpenGL shader compilation failed: " + platform::fromUtf8(log));
        glDeleteShader(shader);
        return kStatusInvalidArgument;
    }
    // From here on the list holds the shader: later calls find it by type and source, blocksOf by
    // handle, and resetPipeline deletes it.
    rememberShaderBlocks(shader, code.constantBlocks, type, code.source);
    out = shader;
    return kStatusOk;
}

// The result points into the list's own entry, so use it before anything is added to or cleared
// from state.shaderBlocks. Null means the shader was never remembered.
const std::vector<ConstantBlock>* blocksOf(GLuint shader) {
    for (const ShaderBlocks& entry : state.shaderBlocks)
        if (entry.shader == shader) return &entry.blocks;
    return nullptr;
}

// Links the pair, then fixes its block bindings and texture units once, since both are stored in
// the program and survive later glUseProgram calls. Returns 0 on failure. Callers go through
// programFor, which keeps the result.
GLuint linkProgram(GLuint vertexShader, GLuint pixelShader) {
    ++counters.programLinks;
    GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, pixelShader);
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof(log), nullptr, log);
        platform::printError(L"OpenGL program link failed: " + platform::fromUtf8(log));
        glDeleteProgram(program);
        return 0;
    }
    // Constant blocks keep their register numbers as binding points.
    for (GLuint shader : {vertexShader, pixelShader}) {
        const std::vector<ConstantBlock>* blocks = blocksOf(shader);
        if (!blocks) continue;
        for (const ConstantBlock& block : *blocks) {
            // The block name is the one the translator set from the register, so slot 2 is looked
            // up as ConstantBuffer2 and bound to point 2, where setConstantBuffer puts the buffer
            // for slot 2. A block the linker dropped as unused has no index and is passed over.
            const GLuint index = glGetUniformBlockIndex(program, block.name.c_str());
            if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, block.slot);
        }
    }
    // Textures read by either stage sit on their slot's unit.
    glUseProgram(program);
    for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Pixel})
        for (uint32_t slot = 0; slot < kTextureSlots; ++slot) {
            // The translator names its combined samplers with the same textureUniformName, and
            // setTexture and setSampler use the same textureUnit, so all of them must change
            // together. A slot neither shader reads gives -1 and is skipped.
            const GLint location = glGetUniformLocation(program, textureUniformName(stage, slot).c_str());
            if (location >= 0) glUniform1i(location, GLint(textureUnit(stage, slot)));
        }
    // glUniform1i acts on the program in use, so the new one had to be made current above. This
    // puts back the recorded one, which keeps a link through linkShaderStages from changing what
    // is bound.
    glUseProgram(state.currentProgram);
    return program;
}

// The program of a pair of stages, linked the first time it is asked for. A pair that failed to
// link stays 0 and is never linked again, so its failure is reported once.
GLuint programFor(GLuint vertexShader, GLuint pixelShader) {
    for (const LinkedProgram& p : state.programs)
        if (p.vertexShader == vertexShader && p.pixelShader == pixelShader) return p.program;
    const GLuint program = linkProgram(vertexShader, pixelShader);
    state.programs.push_back({vertexShader, pixelShader, program});
    return program;
}

GLenum glTopology(Topology topology) {
    switch (topology) {
    case Topology::PointList: return GL_POINTS;
    case Topology::LineList: return GL_LINES;
    case Topology::LineStrip: return GL_LINE_STRIP;
    case Topology::TriangleList: return GL_TRIANGLES;
    case Topology::TriangleStrip: return GL_TRIANGLE_STRIP;
    case Topology::Undefined: break;
    }
    return 0;
}

}  // namespace

// One entry serves three purposes: sharing by type and source, finding blocks by handle at link
// time, and deletion in resetPipeline. A shader passed in here must therefore not be deleted
// elsewhere.
void rememberShaderBlocks(GLuint shader, const std::vector<ConstantBlock>& blocks, GLenum type,
                          const std::string& source) {
    state.shaderBlocks.push_back({shader, blocks, type, source});
}

Status createVertexShader(const ShaderCode& code, VertexShader& out) {
    // Code translated for the other stage is refused before OpenGL sees it, and out is written
    // only once the shader exists.
    if (code.stage != ShaderStage::Vertex) return kStatusInvalidArgument;
    GLuint shader = 0;
    if (Status status = createShader(GL_VERTEX_SHADER, code, shader); failed(status)) return status;
    out.handle = shader;
    out.constantBlocks = code.constantBlocks;
    return kStatusOk;
}

Status createPixelShader(const ShaderCode& code, PixelShader& out) {
    if (code.stage != ShaderStage::Pixel) return kStatusInvalidArgument;
    GLuint shader = 0;
    if (Status status = createShader(GL_FRAGMENT_SHADER, code, shader); failed(status)) return status;
    out.handle = shader;
    // The blocks come from the caller's code, not from the shared entry, so they are filled in
    // even when createShader reused a shader.
    out.constantBlocks = code.constantBlocks;
    return kStatusOk;
}

// Links ahead of time without binding anything: the program lands in state.programs, where
// prepareDraw later finds it instead of linking in the middle of a frame. A pair that failed
// before returns kStatusFail again from the kept 0.
Status linkShaderStages(const VertexShader& vertexShader, const PixelShader& pixelShader) {
    if (!device.created) return kStatusInvalidCall;
    if (!vertexShader.handle || !pixelShader.handle) return kStatusInvalidArgument;
    return programFor(vertexShader.handle, pixelShader.handle) ? kStatusOk : kStatusFail;
}

Status createInputLayout(const InputElementDesc* elements, uint32_t count, const ShaderCode& vertexShader,
                         InputLayout& out) {
    if (!device.created) return kStatusInvalidCall;
    // Built in a local and moved out at the end, so a rejected description leaves the caller's
    // layout as it was.
    InputLayout layout;
    if (Status status = buildInputLayout(elements, count, vertexShader, layout); failed(status)) return status;
    layout.created = true;
    out = std::move(layout);
    return kStatusOk;
}

void setVertexBuffer(const Buffer* buffer, uint32_t stride, uint32_t offset, uint32_t slot) {
    // Comes before any change of state, here and in the setters below, so that draws still waiting
    // go out with the bindings they were made under.
    issueDeferredDraws();
    if (slot >= kVertexSlots) return;
    const GLuint handle = buffer ? buffer->handle : 0;
    if (handle == state.vertexBuffers[slot] && stride == state.vertexStrides[slot] &&
        offset == state.vertexOffsets[slot])
        return;
    // Only recorded here, with no OpenGL call, so this works without a device. prepareDraw turns
    // the records into attribute pointers.
    state.vertexBuffers[slot] = handle;
    state.vertexStrides[slot] = stride;
    state.vertexOffsets[slot] = offset;
    state.vertexInputDirty = true;
}

void setIndexBuffer(const Buffer* buffer, Format format, uint32_t offset) {
    issueDeferredDraws();
    if (!device.created) return;
    // Unlike the vertex buffers this is bound at once, into whichever vertex array is current.
    // prepareDraw binds it again after switching arrays, which is why the handle is kept.
    state.indexBuffer = buffer ? buffer->handle : 0;
    state.indexFormat = format;
    state.indexOffset = offset;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, state.indexBuffer);
}

void setInputLayout(const InputLayout* layout) {
    issueDeferredDraws();
    // A null layout counts as one with no attributes. Layouts are compared by content, not by
    // address, so switching between two equal ones costs no re-specification.
    const uint32_t count = layout ? uint32_t(layout->attributes.size()) : 0;
    bool same = count == state.attributeCount;
    for (uint32_t i = 0; same && i < count; ++i) {
        const InputLayout::Attribute& a = layout->attributes[i];
        const InputLayout::Attribute& b = state.attributes[i];
        same = a.location == b.location && a.components == b.components && a.offset == b.offset && a.kind == b.kind &&
               a.slot == b.slot && a.perInstance == b.perInstance;
    }
    if (same) return;
    // The attributes are copied, so the caller's layout need not outlive this call.
    for (uint32_t i = 0; i < count && i < kMaxAttributes; ++i) state.attributes[i] = layout->attributes[i];
    state.attributeCount = count;
    state.vertexInputDirty = true;
}

void setVertexShader(const VertexShader* shader) {
    issueDeferredDraws();
    const GLuint handle = shader ? shader->handle : 0;
    // The flag is raised here but not lowered: setting A, B, then A again still makes the next
    // prepareDraw look the pair up, which finds the kept program.
    if (handle != state.vertexShader) state.programDirty = true;
    state.vertexShader = handle;
}

void setPixelShader(const PixelShader* shader) {
    issueDeferredDraws();
    const GLuint handle = shader ? shader->handle : 0;
    if (handle != state.pixelShader) state.programDirty = true;
    state.pixelShader = handle;
}

// The stage is ignored because uniform binding points belong to the whole program. Both stages
// read slot n from point n, so the last buffer set for a slot serves both.
void setConstantBuffer(ShaderStage, uint32_t slot, const Buffer* buffer) {
    issueDeferredDraws();
    if (!device.created || slot >= kConstantSlots) return;
    state.constantBuffers[slot] = buffer ? buffer->handle : 0;
    glBindBufferBase(GL_UNIFORM_BUFFER, slot, state.constantBuffers[slot]);
}

void setTexture(ShaderStage stage, uint32_t slot, const Texture2D* texture) {
    issueDeferredDraws();
    if (!device.created || slot >= kTextureSlots) return;
    // The comparison picks the row: 0 for the vertex stage, 1 for the pixel stage. The record lets
    // invalidateCachedState bind the texture again.
    GLuint& bound = state.textures[stage == ShaderStage::Pixel][slot];
    bound = texture ? texture->handle : 0;
    glActiveTexture(GL_TEXTURE0 + textureUnit(stage, slot));
    glBindTexture(GL_TEXTURE_2D, bound);
    // Unit 0 is left active, so a later glBindTexture that picks no unit of its own cannot disturb
    // a slot on another unit.
    glActiveTexture(GL_TEXTURE0);
}

void setSampler(ShaderStage stage, uint32_t slot, const SamplerState* sampler) {
    issueDeferredDraws();
    if (!device.created || slot >= kTextureSlots) return;
    GLuint& bound = state.samplers[stage == ShaderStage::Pixel][slot];
    bound = sampler ? sampler->handle : 0;
    // glBindSampler takes the plain unit number, without GL_TEXTURE0 added. With sampler 0 the
    // unit falls back to the texture's own parameters.
    glBindSampler(textureUnit(stage, slot), bound);
}

Status createSamplerState(const SamplerDesc& desc, SamplerState& out) {
    if (!device.created) return kStatusInvalidCall;
    // Checked for every filter, so even a point sampler must carry a value from 1 to 16.
    if (desc.maxAnisotropy < 1 || desc.maxAnisotropy > 16) return kStatusInvalidArgument;
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    // Anything but Point takes the linear branch, Anisotropic included. Without mipmaps the
    // minifying filter reads the base level only; magnifying has no mipmap modes, so it needs just
    // the two plain ones.
    const bool point = desc.filter == Filter::Point;
    const GLint minFilter =
        desc.mipmaps ? (point ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR) : (point ? GL_NEAREST : GL_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Anisotropy is an extension in OpenGL 3.3; without it the filter stays linear.
    if (desc.filter == Filter::Anisotropic && (epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic") ||
                                               epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")))
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(desc.maxAnisotropy));
    // An error in the calls above deletes the new sampler and leaves out unchanged, so no
    // half-configured sampler reaches ownedSamplers.
    if (Status status = takeGlError(); failed(status)) {
        glDeleteSamplers(1, &sampler);
        return status;
    }
    state.ownedSamplers.push_back(sampler);
    out.handle = sampler;
    out.desc = desc;
    return kStatusOk;
}

void releaseSamplerState(SamplerState& sampler) {
    if (sampler.handle && device.created) {
        auto& owned = state.ownedSamplers;
        owned.erase(std::remove(owned.begin(), owned.end(), sampler.handle), owned.end());
        // OpenGL unbinds a deleted sampler from its units by itself. The records must follow, or
        // invalidateCachedState would bind a deleted name.
        for (auto& stage : state.samplers)
            for (GLuint& bound : stage)
                if (bound == sampler.handle) bound = 0;
        GLuint handle = sampler.handle;
        glDeleteSamplers(1, &handle);
    }
    sampler = SamplerState{};
}

// Brings OpenGL up to date with the recorded state just before a draw, program first and then
// vertex input. False means the draw must be skipped.
bool prepareDraw() {
    if (!device.created) return false;
    if (state.programDirty) {
        // Cleared whatever the outcome: with a missing shader or a failed link currentProgram
        // becomes 0, and draws are skipped without another lookup until a flag is raised again.
        state.programDirty = false;
        state.currentProgram =
            state.vertexShader && state.pixelShader ? programFor(state.vertexShader, state.pixelShader) : 0;
        glUseProgram(state.currentProgram);
    }
    // Returns before the vertex input is touched, so vertexInputDirty stays set and the change is
    // applied once a program is there.
    if (!state.currentProgram) return false;
    if (state.vertexInputDirty) {
        state.vertexInputDirty = false;
        // Two vertex arrays take turns, each new specification going into the one not used last.
        // Enable flags and divisors live in the array, so the two masks must swap with it, or the
        // comparisons below would be made against the wrong array.
        std::swap(state.vertexArray, state.spareVertexArray);
        std::swap(state.enabledAttributes, state.spareEnabledAttributes);
        std::swap(state.instancedAttributes, state.spareInstancedAttributes);
        glBindVertexArray(state.vertexArray);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, state.indexBuffer);  // part of the array's state
        uint32_t enabled = 0, instanced = 0;
        // The array buffer binding is captured by each pointer call, so it only has to be right at
        // that moment. Neighbouring attributes from one buffer bind it once.
        GLuint boundBuffer = ~0u;
        for (uint32_t i = 0; i < state.attributeCount; ++i) {
            const InputLayout::Attribute& a = state.attributes[i];
            const GLuint buffer = state.vertexBuffers[a.slot];
            // An attribute whose slot has no buffer gets no bit in enabled, so its location is
            // switched off below and the shader reads the constant attribute value.
            if (!buffer) continue;
            if (buffer != boundBuffer) glBindBuffer(GL_ARRAY_BUFFER, boundBuffer = buffer);
            const GLsizei stride = GLsizei(state.vertexStrides[a.slot]);
            // With a buffer bound, the pointer argument is a byte offset into it: a vertex buffer
            // offset of 64 and an attribute offset of 12 give 76.
            const auto pointer = reinterpret_cast<const void*>(uintptr_t(state.vertexOffsets[a.slot] + a.offset));
            if (a.kind == ScalarKind::Float)
                glVertexAttribPointer(a.location, GLint(a.components), GL_FLOAT, GL_FALSE, stride, pointer);
            else
                glVertexAttribIPointer(a.location, GLint(a.components),
                                       a.kind == ScalarKind::Int ? GL_INT : GL_UNSIGNED_INT, stride, pointer);
            enabled |= 1u << a.location;
            if (a.perInstance) instanced |= 1u << a.location;
        }
        // Divisors stay with the locations: set where they change.
        for (uint32_t changed = instanced ^ state.instancedAttributes, location = 0; changed; ++location, changed >>= 1)
            if (changed & 1u) glVertexAttribDivisor(location, (instanced >> location) & 1u);
        // Worked through: a recorded mask of 0010 and a new one of 0110 differ in 0100, so only
        // location 2 is called, with divisor 1, which advances it once per instance.
        state.instancedAttributes = instanced;
        // Only differences reach OpenGL: going from 110 to 011 enables location 0, disables
        // location 2 and leaves location 1 alone.
        for (uint32_t location = 0; location < kMaxAttributes; ++location) {
            const uint32_t bit = 1u << location;
            if ((enabled & bit) && !(state.enabledAttributes & bit)) glEnableVertexAttribArray(location);
            if (!(enabled & bit) && (state.enabledAttributes & bit)) glDisableVertexAttribArray(location);
        }
        state.enabledAttributes = enabled;
    }
    return glTopology(state.topology) != 0;
}

void draw(uint32_t vertexCount, uint32_t startVertex) {
    issueDeferredDraws();
    if (!prepareDraw()) return;
    glDrawArrays(glTopology(state.topology), GLint(startVertex), GLsizei(vertexCount));
    // Reached only when the draw was really issued; skipped ones are not counted.
    ++counters.draws;
}

void drawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) {
    issueDeferredDraws();
    if (!prepareDraw() || !state.indexBuffer) return;
    // Unknown is tested before formatSize is asked and falls back to 16-bit indices, as does any
    // format that is not four bytes.
    const bool wide = state.indexFormat != Format::Unknown && formatSize(state.indexFormat) == 4;
    // The offset is in bytes while startIndex counts indices: with a buffer offset of 100 and
    // startIndex 6 it is 112 for 16-bit indices and 124 for 32-bit ones.
    const uintptr_t offset = state.indexOffset + uintptr_t(startIndex) * (wide ? 4 : 2);
    glDrawElementsBaseVertex(glTopology(state.topology), GLsizei(indexCount),
                             wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(offset),
                             baseVertex);
    ++counters.draws;
}

// baseVertex is added to each index after it is read, so index 3 with baseVertex 100 fetches
// vertex 103. Per-instance attributes do not follow the index; they step once per instance through
// the divisors set in prepareDraw.
void drawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex, int32_t baseVertex) {
    issueDeferredDraws();
    if (!prepareDraw() || !state.indexBuffer) return;
    const bool wide = state.indexFormat != Format::Unknown && formatSize(state.indexFormat) == 4;
    const uintptr_t offset = state.indexOffset + uintptr_t(startIndex) * (wide ? 4 : 2);
    glDrawElementsInstancedBaseVertex(glTopology(state.topology), GLsizei(indexCount),
                                      wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(offset),
                                      GLsizei(instanceCount), baseVertex);
    ++counters.draws;
    // Adds to the instance total, while the whole call counts as a single draw.
    counters.instances += instanceCount;
}

// Puts the recorded bindings back into OpenGL, for when calls outside these functions may have
// changed them. Buffers, textures and samplers are bound again at once; program and vertex input
// wait for the next prepareDraw.
void invalidateCachedState() {
    issueDeferredDraws();
    if (!device.created) return;
    // The array goes first, since the index buffer binding below is stored in whichever array is
    // bound.
    glBindVertexArray(state.vertexArray);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, state.indexBuffer);
    for (uint32_t slot = 0; slot < kConstantSlots; ++slot)
        glBindBufferBase(GL_UNIFORM_BUFFER, slot, state.constantBuffers[slot]);
    for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Pixel})
        for (uint32_t slot = 0; slot < kTextureSlots; ++slot) {
            glActiveTexture(GL_TEXTURE0 + textureUnit(stage, slot));
            glBindTexture(GL_TEXTURE_2D, state.textures[stage == ShaderStage::Pixel][slot]);
            glBindSampler(textureUnit(stage, slot), state.samplers[stage == ShaderStage::Pixel][slot]);
        }
    glActiveTexture(GL_TEXTURE0);
    for (uint32_t location = 0; location < kMaxAttributes; ++location)
        if (state.enabledAttributes & (1u << location)) glDisableVertexAttribArray(location);
    // Matches the array just switched off. The next prepareDraw swaps to the other one, and when
    // this one returns its mask must say that nothing is enabled. Divisors were not touched, so
    // their mask stays.
    state.enabledAttributes = 0;
    state.vertexInputDirty = true;
    // Makes the next prepareDraw call glUseProgram even for an unchanged pair; the program comes
    // from the kept list, with no new link.
    state.programDirty = true;
}

// Programs go before shaders, because a shader still attached to a program is only marked for
// deletion. Handles held in VertexShader and PixelShader objects name deleted shaders afterwards,
// so those objects must be created again.
void resetPipeline() {
    for (const LinkedProgram& p : state.programs)
        if (p.program) glDeleteProgram(p.program);
    for (const ShaderBlocks& s : state.shaderBlocks) glDeleteShader(s.shader);
    state.programs.clear();
    state.shaderBlocks.clear();
}

}  // namespace gpu
