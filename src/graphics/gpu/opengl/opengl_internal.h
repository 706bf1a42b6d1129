// Internals shared by the files of the OpenGL back end: the device's OpenGL objects and the bound
// pipeline state, resolved lazily at draw time.
#pragma once

#include "graphics/gpu/deferred_draws.h"
#include "graphics/gpu/gpu.h"
#include "graphics/gpu/input_layout.h"

#include <epoxy/gl.h>

namespace platform {
struct GlSurface;
}

namespace gpu {

constexpr uint32_t kConstantSlots = 14;

struct LinkedProgram {
    GLuint vertexShader = 0, pixelShader = 0, program = 0;
};

struct ShaderBlocks {
    GLuint shader = 0;
    std::vector<ConstantBlock> blocks;
    GLenum type = 0;
    std::string source;  // empty for shaders made outside createShader
};

// The context on a window before the device adopts it (queryAdapter); null once adopted or released.
struct OpenedContext {
    platform::GlSurface* surface = nullptr;
    platform::Window* window = nullptr;
};
extern OpenedContext openedContext;

// What the back buffer's view names instead of a framebuffer: the back buffer moves between the
// window's framebuffer and the off-screen target as the window's size changes.
constexpr uint32_t kBackBufferTarget = ~0u;

// Frames presented before the one being drawn that may still be in the driver's hands.
constexpr uint32_t kFramesInFlight = 2;

struct DeviceState {
    platform::GlSurface* surface = nullptr;
    GLuint vertexArray = 0;
    // Vertex input is specified into the other array each time it changes, and the two take turns.
    // Mesa's llvmpipe, given one array re-specified draw after draw, comes to read the same layout
    // differently later in a frame and compiles its vertex code again (a fifth of a first start).
    GLuint spareVertexArray = 0;
    uint32_t spareEnabledAttributes = 0, spareInstancedAttributes = 0;  // the spare's, as below
    // The back buffer: the window's framebuffer (0) while the window has the swap chain's size
    // (swapChain.drawsIntoWindow), else the off-screen colour target of that size, stretched into
    // the window at present. The target is made when first needed and kept.
    GLuint backBufferFramebuffer = 0;
    GLuint offScreenTexture = 0, offScreenFramebuffer = 0;
    const Texture2D* boundDepth = nullptr;    // attached to the off-screen target when it is bound
    std::vector<GLuint> depthWithoutStorage;  // made while drawing into the window, which has its own
    GLsync presentFences[kFramesInFlight] = {};
    uint32_t nextPresentFence = 0;
    bool keepNextImage = false;
    std::vector<uint8_t> presentedImage;  // bottom row first; what the last kept present showed
    int swapInterval = -1;

    // Bound state.
    GLuint vertexBuffers[kVertexSlots] = {};
    uint32_t vertexStrides[kVertexSlots] = {}, vertexOffsets[kVertexSlots] = {};
    uint32_t instancedAttributes = 0;  // bit per location with a divisor of 1
    GLuint constantBuffers[kConstantSlots] = {};
    GLuint textures[2][kTextureSlots] = {};  // by stage, then slot
    GLuint samplers[2][kTextureSlots] = {};  // by stage, then slot
    GLuint indexBuffer = 0;
    Format indexFormat = Format::R32Uint;
    uint32_t indexOffset = 0;
    InputLayout::Attribute attributes[kMaxAttributes];
    uint32_t attributeCount = 0;
    uint32_t enabledAttributes = 0;  // bit per location
    bool vertexInputDirty = true;
    Topology topology = Topology::Undefined;
    GLuint vertexShader = 0, pixelShader = 0;
    GLuint currentProgram = 0;
    bool programDirty = true;
    GLuint currentFramebuffer = 0;
    uint32_t targetWidth = 0, targetHeight = 0;  // of the bound render target
    bool depthWrites = true;
    uint8_t colourMask = 0xF;

    std::vector<LinkedProgram> programs;
    std::vector<ShaderBlocks> shaderBlocks;
    std::vector<GLuint> ownedTextures;
    std::vector<GLuint> ownedSamplers;
};

extern DeviceState state;

// The texture unit of a stage's texture slot, and the name of its sampler in translated GLSL.
// Unit 0 stays the text pipeline's.
inline GLuint textureUnit(ShaderStage stage, uint32_t slot) {
    return 1 + (stage == ShaderStage::Pixel ? kTextureSlots : 0) + slot;
}
inline std::string textureUniformName(ShaderStage stage, uint32_t slot) {
    return (stage == ShaderStage::Vertex ? "VertexTexture" : "PixelTexture") + std::to_string(slot);
}

// Makes the OpenGL 3.3 core context on the window current, keeping it in openedContext (an open
// one on the same window is reused). kStatusUnsupported when no such context can be made.
Status openContext(platform::Window* window);
// The status for the last OpenGL error (0 when there was none); clears the error flags.
Status takeGlError();
// Registers the constant blocks of a new shader for the linker.
void rememberShaderBlocks(GLuint shader, const std::vector<ConstantBlock>& blocks, GLenum type = 0,
                          const std::string& source = {});
// Links (or finds) the program of the bound shaders and sets up vertex input; false when a draw
// cannot run.
bool prepareDraw();
// Forgets every program and shader record (device release).
void resetPipeline();
// Deletes the timestamp queries (device release, with the context current).
void releaseTimestamps();

}  // namespace gpu
