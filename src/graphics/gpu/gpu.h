// The GPU layer: a device, an immediate context and a swap chain with the operations and results
// the graphics code was designed against (buffers with write-discard mapping, a float depth
// target, fixed depth / rasterizer / blend states, HLSL shaders with input layouts, indexed and
// plain draws, present with or without vertical sync). One back end is built: OpenGL 3.3 core
// (opengl/) on Linux, Direct3D 11 (d3d11/) on Windows; the font wrapper (font/) draws through
// either. Notes marked "OpenGL:" or "Direct3D 11:" say where the two differ.
//
// Conventions are Direct3D's on both: clip-space depth runs 0 to 1, normalised y points up on
// screen, front faces wind clockwise on screen, matrices arrive transposed in constant buffers.
// Every creation call returns a Status (negative on failure) and leaves its output untouched
// on failure. One device per process; everything runs on the thread that created it.
#pragma once

#include "platform/status.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {
struct Window;
struct DisplayMode;
}  // namespace platform

namespace gpu {

// ---------------------------------------------------------------------------------------------
// [SECTION] Status codes
// ---------------------------------------------------------------------------------------------

constexpr Status kStatusInvalidCall = statusFromUnsigned(0x887A0001u);    // DXGI_ERROR_INVALID_CALL
constexpr Status kStatusUnsupported = statusFromUnsigned(0x887A0004u);    // DXGI_ERROR_UNSUPPORTED
constexpr Status kStatusNotFound = statusFromUnsigned(0x887A0002u);       // DXGI_ERROR_NOT_FOUND
constexpr Status kStatusDeviceRemoved = statusFromUnsigned(0x887A0005u);  // DXGI_ERROR_DEVICE_REMOVED

// ---------------------------------------------------------------------------------------------
// [SECTION] Adapter (hardware enumeration)
// ---------------------------------------------------------------------------------------------

struct AdapterInfo {
    std::wstring description;           // OpenGL: the renderer string; Direct3D 11: the adapter's name
    uint64_t dedicatedVideoMemory = 0;  // bytes; 0 unless the driver states dedicated video memory
};

// Describes the device's adapter; before the device exists, the one it would be made on.
// kStatusNotFound when there is none.
// OpenGL: asks the context. Before the device exists: with a window, the context is made on it and
// kept for createDeviceAndSwapChain on the same window (one context per start); without one,
// through a short-lived context of its own. None means no OpenGL 3.3 context can be made.
// Direct3D 11: asks DXGI for the device's adapter, else the first one listed; the window is unused.
Status queryAdapter(AdapterInfo& out, platform::Window* window = nullptr);
// The display modes of the display the desktop is on, in the order the system lists them: the
// adapter's first output where it has one, else the window system's list.
Status queryOutputModes(std::vector<platform::DisplayMode>& out);

// ---------------------------------------------------------------------------------------------
// [SECTION] Formats, descriptions and objects
// ---------------------------------------------------------------------------------------------

enum class Format : uint8_t {
    Unknown,
    R8Unorm,
    R8G8B8A8Unorm,
    D32Float,
    R32Float,
    R32G32Float,
    R32G32B32Float,
    R32G32B32A32Float,
    R32Uint
};

// Bytes of one element of the format; 0 for Unknown.
uint32_t formatSize(Format format);

enum class BindFlag : uint8_t { VertexBuffer, IndexBuffer, ConstantBuffer };

struct BufferDesc {
    uint32_t byteWidth = 0;
    BindFlag bind = BindFlag::VertexBuffer;
    bool dynamic = true;  // CPU-writable through mapDiscard
};

// Leaves bytes uninitialised when a vector grows: staging memory is written before it is uploaded,
// and zeroing it (4 MB for the shared index buffer) was a measurable part of start-up.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A GPU buffer. The whole byte width is writable between mapDiscard and unmap; only the bytes the
// caller says it wrote are uploaded, into fresh storage (the draws in flight keep the old one).
struct Buffer {
    uint32_t handle = 0;
    // Unique to each buffer made, never used again (handles are): what a buffer was filled with
    // can be remembered by it.
    uint64_t serial = 0;
    BufferDesc desc;
    std::vector<uint8_t, UninitialisedAllocator<uint8_t>> staging;
    bool mapped = false;
};

struct TextureDesc {
    uint32_t width = 0, height = 0;
    Format format = Format::Unknown;
    uint32_t mipLevels = 1;  // level l is max(1, size >> l) a side; each is filled by updateTexture
};
struct Texture2D {
    uint32_t handle = 0;
    TextureDesc desc;
};

struct DepthStencilView {
    const Texture2D* texture = nullptr;
};
// The back buffer's view: the window's framebuffer, or the off-screen colour target.
struct RenderTargetView {
    uint32_t framebuffer = 0;
    uint32_t width = 0, height = 0;
};

enum class Comparison : uint8_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
struct DepthStencilDesc {
    bool depthEnable = true;
    bool depthWriteAll = true;
    Comparison depthFunc = Comparison::Less;
    bool stencilEnable = false;
};
struct DepthStencilState {
    DepthStencilDesc desc;
    bool created = false;
};

enum class FillMode : uint8_t { Solid, Wireframe };
enum class CullMode : uint8_t { None, Front, Back };
struct RasterizerDesc {
    FillMode fill = FillMode::Solid;
    CullMode cull = CullMode::Back;
    bool frontCounterClockwise = false;
    bool depthClipEnable = true;
    bool scissorEnable = false;
};
struct RasterizerState {
    RasterizerDesc desc;
    bool created = false;
};

enum class Blend : uint8_t { Zero, One, SrcAlpha, InvSrcAlpha };
enum class BlendOp : uint8_t { Add };
struct BlendDesc {
    bool blendEnable = false;
    Blend src = Blend::One, dest = Blend::Zero;
    BlendOp op = BlendOp::Add;
    Blend srcAlpha = Blend::One, destAlpha = Blend::Zero;
    BlendOp opAlpha = BlendOp::Add;
    uint8_t writeMask = 0xF;
};
struct BlendState {
    BlendDesc desc;
    bool created = false;
};

// How a shader's Sample reads a texture: the texel nearest (point) or a blend of the four nearest
// (linear), or up to maxAnisotropy samples along the footprint; with mipmaps between the two
// levels nearest to the footprint's size, without them from level 0 alone. Coordinates wrap.
enum class Filter : uint8_t { Point, Linear, Anisotropic };
struct SamplerDesc {
    Filter filter = Filter::Linear;
    bool mipmaps = true;
    uint32_t maxAnisotropy = 1;  // 1..16, for Anisotropic
};
struct SamplerState {
    uint32_t handle = 0;
    SamplerDesc desc;
};

struct Viewport {
    float x = 0, y = 0, width = 0, height = 0, minDepth = 0, maxDepth = 1;
};

enum class Topology : uint8_t { Undefined, PointList, LineList, LineStrip, TriangleList, TriangleStrip };

// ---------------------------------------------------------------------------------------------
// [SECTION] Shaders
// ---------------------------------------------------------------------------------------------

enum class ShaderStage : uint8_t { Vertex, Pixel };

enum class ScalarKind : uint8_t { Float, Int, Uint };

// One input of a vertex shader, as its signature declares it.
struct SignatureElement {
    std::string semanticName;  // upper case, without the index: "TEXCOORD"
    uint32_t semanticIndex = 0;
    uint32_t location = 0;
    uint32_t components = 0;
    ScalarKind kind = ScalarKind::Float;
};

struct ConstantBlock {
    std::string name;   // the block's name in the generated source
    uint32_t slot = 0;  // register b<slot>
};

// What compileShaderFromFile produces: the shader for the device (OpenGL: GLSL source; Direct3D
// 11: bytecode) and what the layer needs to know of its interface.
struct ShaderCode {
    ShaderStage stage = ShaderStage::Vertex;
    std::string source;
    std::vector<SignatureElement> inputs;
    std::vector<ConstantBlock> constantBlocks;
    // The registers t<slot> the stage reads, one per texture or element of a texture array.
    std::vector<uint32_t> textureSlots;
    bool fromCache = false;  // read from the shader cache's folder rather than translated by this process
};

// Replace: translate even when the cache has the code, and keep the new code in its place (code
// from the cache that the driver refused).
enum class ShaderCacheUse : uint8_t { Read, Replace };

// Compiles one entry point of an HLSL file ("vs_4_0" or "ps_4_0"). Failures: the file cannot be
// read (kStatusFileNotFound / kStatusPathNotFound, kStatusAccessDenied when it is no regular
// file), it does not compile or lacks the entry point (kStatusFail). The compiler's diagnostics go
// to standard error.
// OpenGL: takes the translation from the shader cache when the same source, entry point and stage
// were translated before (unless `cache` is Replace). Direct3D 11: `cache` is ignored.
Status compileShaderFromFile(const std::wstring& path, const char* entryPoint, const char* target, ShaderCode& out,
                             ShaderCacheUse cache = ShaderCacheUse::Read);

// Where translated shaders are kept between starts (made when missing); empty keeps them for this
// process only. A folder that cannot be made, read or written means translating again, never a
// failure. Its first use after this removes what this program left there from other builds.
// Direct3D 11: ignored (compiling to bytecode takes milliseconds; nothing is kept).
void setShaderCacheFolder(const std::wstring& folder);

struct VertexShader {
    uint32_t handle = 0;
    std::vector<ConstantBlock> constantBlocks;
};
struct PixelShader {
    uint32_t handle = 0;
    std::vector<ConstantBlock> constantBlocks;
};
Status createVertexShader(const ShaderCode& code, VertexShader& out);
Status createPixelShader(const ShaderCode& code, PixelShader& out);
// Checks that the two stages make one working program, as a draw with both bound needs them to,
// once per pair. kStatusFail when they do not; a failed pair fails again without another check.
// OpenGL: links them here, the linker's words going to standard error. Direct3D 11: matches the
// vertex stage's outputs against the pixel stage's inputs.
Status linkShaderStages(const VertexShader& vertexShader, const PixelShader& pixelShader);

constexpr uint32_t kAppendAlignedElement = 0xFFFFFFFFu;
// Input slots: 0 holds the vertices; 1 what an instanced draw steps per instance.
constexpr uint32_t kVertexSlots = 2;
// Per-instance elements step once per instance (instanceStepRate 1), the only rate taken.
enum class InputClassification : uint8_t { PerVertex, PerInstance };

struct InputElementDesc {
    const char* semanticName = nullptr;
    uint32_t semanticIndex = 0;
    Format format = Format::Unknown;
    uint32_t inputSlot = 0;
    uint32_t alignedByteOffset = 0;
    InputClassification inputClass = InputClassification::PerVertex;
    uint32_t instanceStepRate = 0;
};

struct InputLayout {
    struct Attribute {
        uint32_t location = 0, components = 0, offset = 0;
        ScalarKind kind = ScalarKind::Float;
        uint32_t slot = 0;
        bool perInstance = false;
    };
    std::vector<Attribute> attributes;
    uint32_t handle = 0;  // Direct3D 11: the layout object; OpenGL: 0 (attributes are set at draw time)
    bool created = false;
};

// Fails with kStatusInvalidArgument unless every input of the vertex shader has an element of
// the same semantic, index and scalar kind, and every element feeds an input. Appended offsets
// count within each slot.
Status createInputLayout(const InputElementDesc* elements, uint32_t count, const ShaderCode& vertexShader,
                         InputLayout& out);

// ---------------------------------------------------------------------------------------------
// [SECTION] Device and swap chain
// ---------------------------------------------------------------------------------------------

struct SwapChainDesc {
    uint32_t width = 0, height = 0;
    uint32_t refreshNumerator = 0, refreshDenominator = 1;
    Format format = Format::R8G8B8A8Unorm;
    uint32_t sampleCount = 1;
    uint32_t bufferCount = 1;
    platform::Window* outputWindow = nullptr;
    bool windowed = true;
};

struct Device {
    bool created = false;
};
struct Context {
    bool created = false;
};
struct SwapChain {
    SwapChainDesc desc;
    // The back buffer is the window's own buffer, its contents gone after a present. OpenGL: only
    // while the window has the back buffer's size, chosen again at every present.
    bool drawsIntoWindow = false;
    bool fullscreen = false;
    bool created = false;
};

// The process's single device, context and swap chain.
extern Device device;
extern Context context;
extern SwapChain swapChain;

// OpenGL: Mesa's software rasteriser allocates and frees tens of MiB of scene data in a frame of a
// thousand draws; with glibc's default trim threshold the heap shrinks and regrows (every page
// faulted in again) on every frame, about 60-110 us of main-thread time per draw instead of 5.
// Device creation raises the trim threshold to 128 MiB once (32 MiB was measured too small at
// 1280 x 720) unless this is set; the benchmark compares both. Direct3D 11: unused.
extern bool keepDefaultAllocator;

// Creates the device on the window, the back buffer and the fixed pipeline set-up.
// kStatusUnsupported when the device cannot be made, kStatusInvalidCall for a missing window or an
// empty size.
// OpenGL: makes the 3.3 core context (or adopts the one queryAdapter made). The back buffer is the
// window's own framebuffer while the window has the described size (nothing to copy at present);
// otherwise an off-screen colour target of that size, stretched over the window at present.
// Direct3D 11: the back buffer is the swap chain's (feature level 11_0), always drawing into the
// window; DXGI stretches it when the window's size differs.
Status createDeviceAndSwapChain(const SwapChainDesc& desc);
// Releases the context and every object the layer made; the records above become empty.
void releaseDevice();

Status createBuffer(const BufferDesc& desc, const void* initialData, Buffer& out);
void releaseBuffer(Buffer& buffer);
// Formats: D32Float (a depth target), R8G8B8A8Unorm, R8Unorm and R32G32B32A32Float (read by shaders).
Status createTexture2D(const TextureDesc& desc, Texture2D& out);
// Uploads width x height texels (in the texture's format, rows rowPitch bytes apart, from the top)
// at (x, y) of mip level `level`. Any format but D32Float.
Status updateTexture(Texture2D& texture, uint32_t x, uint32_t y, uint32_t width, uint32_t height, const uint8_t* texels,
                     uint32_t rowPitch, uint32_t level = 0);
// kStatusInvalidArgument for an anisotropy outside 1..16.
Status createSamplerState(const SamplerDesc& desc, SamplerState& out);
void releaseSamplerState(SamplerState& sampler);
// Deletes the texture now rather than with the device.
void releaseTexture(Texture2D& texture);
Status createDepthStencilView(const Texture2D& texture, DepthStencilView& out);
// The back buffer's render target view.
Status createBackBufferView(RenderTargetView& out);
Status createDepthStencilState(const DepthStencilDesc& desc, DepthStencilState& out);
Status createRasterizerState(const RasterizerDesc& desc, RasterizerState& out);
Status createBlendState(const BlendDesc& desc, BlendState& out);

// The whole buffer, writable until unmap; its old contents are gone. kStatusInvalidCall when the
// buffer is not dynamic or already mapped.
Status mapDiscard(Buffer& buffer, void*& data);
// Ends the mapping and uploads the first writtenBytes (at most the byte width).
void unmap(Buffer& buffer, uint32_t writtenBytes);

// ---------------------------------------------------------------------------------------------
// [SECTION] Context: state stays until changed; draws use what is bound
// ---------------------------------------------------------------------------------------------

void setVertexBuffer(const Buffer* buffer, uint32_t stride, uint32_t offset, uint32_t slot = 0);
void setIndexBuffer(const Buffer* buffer, Format format, uint32_t offset);
void setInputLayout(const InputLayout* layout);
void setTopology(Topology topology);
void setVertexShader(const VertexShader* shader);
void setPixelShader(const PixelShader* shader);
// Constant buffers of both stages share one set of slots.
void setConstantBuffer(ShaderStage stage, uint32_t slot, const Buffer* buffer);
// The texture a stage reads as register t<slot> (kTextureSlots per stage); null unbinds.
// OpenGL: each stage has texture units of its own, after the text pipeline's unit 0.
constexpr uint32_t kTextureSlots = 4;
void setTexture(ShaderStage stage, uint32_t slot, const Texture2D* texture);
// The sampler a stage's Sample calls use as register s<slot> (below kTextureSlots); null unbinds.
// OpenGL: a texture is sampled with the sampler of its own slot number, so shaders pair t<n>
// with s<n>.
void setSampler(ShaderStage stage, uint32_t slot, const SamplerState* sampler);
void setRenderTarget(const RenderTargetView* target, const DepthStencilView* depth);
void setDepthStencilState(const DepthStencilState* state, uint32_t stencilRef);
void setRasterizerState(const RasterizerState* state);
void setBlendState(const BlendState* state, const float* blendFactor, uint32_t sampleMask);
void setViewport(const Viewport& viewport);
void clearRenderTarget(const RenderTargetView& target, const float rgba[4]);
void clearDepth(const DepthStencilView& view, float depth);
void draw(uint32_t vertexCount, uint32_t startVertex);
void drawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex);
// instanceCount copies of the indexed draw, instance i reading element i of the per-instance
// input from the start of slot 1's buffer and offset. Counted as one draw.
void drawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex, int32_t baseVertex);

// A layer above that holds draws back, to issue several as one, registers how to issue them once
// it holds any. Every later call of this layer issues them first (and forgets the function), so
// they reach the driver in the order they were asked for and with the state they were asked with.
void deferDraws(void (*issue)());
// Issues the held-back draws now, as any other call of this layer would first: for a layer above
// that leaves out a call (a fill of what a buffer already holds) and must keep the draws' order.
void issueHeldDraws();
// The serial of the next buffer made.
uint64_t nextBufferSerial();

// After code outside this layer changed the device's state (the text renderer, a benchmark's
// reference loop): what the layer has bound holds again from the next draw.
// OpenGL: binds the layer's vertex array, index buffer and constant buffers again and re-issues
// program and vertex input at the next draw. Direct3D 11: only issues held-back draws (nothing
// outside the layer reaches its context).
void invalidateCachedState();

// Shows the back buffer stretched to the window's size at this moment. syncInterval 1 waits for
// the vertical blank, 0 never waits for it. The frames queued for the driver stay bounded, off
// screen too. OpenGL: a present waits for the frame presented two presents before; the window's
// size then chooses the back buffer for the frames that follow (see createDeviceAndSwapChain).
// Direct3D 11: DXGI's frame latency (three by default) bounds them; the windowed swap chain
// stretches to the window.
Status present(uint32_t syncInterval);
// For measurements: every present returns only once the GPU has finished the frame, so that a
// frame's time counts its rasterising too, not only its submission (an off-screen swap finishes
// nothing). Off by default: the benchmarks and the replay tool's --finish-frames turn it on (the
// wait serialises the game's CPU work with the rasteriser's, so other replays go without it). OpenGL: waits on a
// fence after the swap; Direct3D 11: on an event query.
extern bool finishEveryPresent;
Status setFullscreenState(bool fullscreen);

// Once the window's own buffers swap, what they showed is gone: a caller that will read the
// presented image back asks for it before that present.
void keepNextPresentedImage();
// The last presented image (the back buffer), 8-bit RGBA, top row first: drawing into the
// window, the image kept at the last present when keepNextPresentedImage asked for it, else the
// frame drawn so far. False before the device exists.
bool readBackBuffer(std::vector<uint8_t>& rgba, int& width, int& height);

// ---------------------------------------------------------------------------------------------
// [SECTION] Timestamps: the GPU's time at points of a frame, read back frames later
// ---------------------------------------------------------------------------------------------

constexpr uint32_t kTimestampMarks = 8;
// Sets in flight; a set still unread when its turn comes again is dropped, so nothing waits.
constexpr uint32_t kTimestampSets = 8;

// Opens frame `frame`'s set. False when the device has no timer queries (nothing is recorded).
// OpenGL: timestamp queries (core in 3.3). Direct3D 11: timestamp queries inside a disjoint one.
// On a software rasteriser (llvmpipe, WARP) the times are what the rasteriser spent.
bool beginTimestamps(uint64_t frame);
// Mark i (below kTimestampMarks) of the open set: the GPU's time when the work issued so far
// is done. Held-back draws are issued first.
void writeTimestamp(uint32_t mark);
void endTimestamps();
// The oldest closed set whose results are in, without waiting: its frame and, per mark, the
// milliseconds since mark 0 (negative: not written). False when none is ready. A set whose clock
// was disturbed (Direct3D 11's disjoint) is dropped.
bool readTimestamps(uint64_t& frame, double (&msSinceFirst)[kTimestampMarks]);

// Counters for tests and benchmarks.
struct Counters {
    uint64_t draws = 0;
    uint64_t instances = 0;  // drawn by instanced draws
    uint64_t uploads = 0;
    uint64_t uploadedBytes = 0;
    uint64_t programLinks = 0;  // link attempts, failed ones included
    uint64_t presents = 0;
    uint64_t finishedPresents = 0;  // presents that waited for the GPU to finish (finishEveryPresent)
    uint64_t drawsAtLastClear = 0;  // draws before the back buffer was last cleared
    uint64_t uploadsAtLastClear = 0;
    uint64_t contextsCreated = 0;     // OpenGL contexts made, probes included (OpenGL only)
    uint64_t shaderTranslations = 0;  // HLSL entry points translated (cache misses)
    uint64_t shaderCacheHits = 0;     // translations read from the cache folder (OpenGL only)
    uint64_t shaderCacheRejected =
        0;  // cache files found corrupt, oversized or of an older source, replaced (OpenGL only)
};
extern Counters counters;

}  // namespace gpu
