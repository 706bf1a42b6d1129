// Internals of the Direct3D 11 back end: the device's objects and the tables behind the handles
// of gpu.h. A handle is an index into its table plus one, so 0 stays "none" as with OpenGL names.
#pragma once

#include "graphics/gpu/deferred_draws.h"
#include "graphics/gpu/gpu.h"
#include "graphics/gpu/input_layout.h"

#include <d3d11.h>
#include <dxgi.h>

namespace gpu {

constexpr uint32_t kConstantSlots = D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT;
// The render target view's mark for the swap chain's back buffer, the only colour target.
constexpr uint32_t kBackBufferTarget = 1;

// Where a row of a mapped texture starts. In size_t: the product passes 4 GiB in a back buffer
// 33,000 pixels wide and as tall.
constexpr size_t mappedRowOffset(UINT row, UINT rowPitch) { return size_t(row) * rowPitch; }

template <typename T>
void releaseCom(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// COM objects behind handles; a released slot is reused.
template <typename T>
struct HandleTable {
    std::vector<T*> objects;
    uint32_t add(T* object) {
        for (size_t i = 0; i < objects.size(); ++i)
            if (!objects[i]) {
                objects[i] = object;
                return uint32_t(i + 1);
            }
        objects.push_back(object);
        return uint32_t(objects.size());
    }
    T* get(uint32_t handle) const { return handle && handle <= objects.size() ? objects[handle - 1] : nullptr; }
    void release(uint32_t handle) {
        if (handle && handle <= objects.size()) releaseCom(objects[handle - 1]);
    }
    void clear() {
        for (T*& object : objects) releaseCom(object);
        objects.clear();
    }
};

// A fixed-function state object made the first time its description is bound.
template <typename Desc, typename T>
struct StateCache {
    std::vector<std::pair<Desc, T*>> entries;
    void clear() {
        for (auto& entry : entries) releaseCom(entry.second);
        entries.clear();
    }
};

// One value passed from the vertex to the pixel stage, as a signature declares it.
struct Varying {
    std::string semanticName;  // upper case
    uint32_t semanticIndex = 0;
    uint8_t mask = 0;  // components
};

struct PairCheck {
    uint32_t vertexShader = 0, pixelShader = 0;
    bool meets = false;
};

// Dynamic vertex and index buffers are rings of several times their size: each map writes a fresh
// window after the last one with NO_OVERWRITE, and only a full ring is discarded. Discarding on
// every map made Wine's Direct3D allocate and clear the whole buffer each time (the 4 MiB shared
// index buffer, mapped dozens of times a frame, cost about a second per frame).
constexpr uint32_t kRingWindows = 4;
constexpr uint32_t kRingAlignment = 256;
struct BufferRing {
    uint32_t capacity = 0;  // bytes of the resource; 0: no ring (constant buffers), plain discard
    uint32_t base = 0;      // the current window's first byte
    uint32_t next = 0;      // where the next window may start
};

struct DeviceState {
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    IDXGISwapChain* swapChain = nullptr;
    ID3D11Texture2D* backBuffer = nullptr;
    ID3D11RenderTargetView* backBufferView = nullptr;
    ID3D11Texture2D* readBack = nullptr;   // staging copy of the back buffer, made on first read
    ID3D11Query* frameFinished = nullptr;  // an event query, made at the first finished present

    HandleTable<ID3D11Buffer> buffers;
    std::vector<BufferRing> rings;  // by the buffer's handle
    HandleTable<ID3D11Texture2D> textures;
    HandleTable<ID3D11DepthStencilView> depthViews;     // by the texture's handle
    HandleTable<ID3D11ShaderResourceView> shaderViews;  // by the texture's handle
    HandleTable<ID3D11SamplerState> samplers;
    HandleTable<ID3D11VertexShader> vertexShaders;
    HandleTable<ID3D11PixelShader> pixelShaders;
    HandleTable<ID3D11InputLayout> inputLayouts;
    // By the shaders' handles: what the vertex stage passes on, what the pixel stage reads.
    std::vector<std::vector<Varying>> vertexOutputs, pixelInputs;
    std::vector<PairCheck> pairChecks;
    StateCache<DepthStencilDesc, ID3D11DepthStencilState> depthStates;
    StateCache<RasterizerDesc, ID3D11RasterizerState> rasterizerStates;
    StateCache<BlendDesc, ID3D11BlendState> blendStates;

    ID3D11DepthStencilView* boundDepth = nullptr;
    bool keepNextImage = false;
    std::vector<uint8_t> presentedImage;  // top row first; what the last kept present showed
};

extern DeviceState state;

// Where the buffer's current window starts in its resource (0 for a buffer without a ring).
uint32_t bufferBase(uint32_t handle);
// Binds the buffer again where it is bound, after a map moved its window.
void rebindMovedBuffer(uint32_t handle);

// The texture's view for shaders, made on first use; null when it cannot be made.
ID3D11ShaderResourceView* shaderView(const Texture2D& texture);

// Forgets the shaders and layouts (device release).
void resetPipeline();

// Compiles HLSL source to bytecode and reads its interface back; name is for diagnostics.
// kStatusFail when it does not compile, with the compiler's words on standard error.
Status compileShaderSource(const std::wstring& name, const std::string& source, const char* entryPoint,
                           ShaderStage stage, ShaderCode& out);

// Releases the timestamp queries (device release).
void releaseTimestamps();

}  // namespace gpu
