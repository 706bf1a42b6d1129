// The device and swap chain over Direct3D 11: the swap chain on the window, the back buffer and
// depth views, the fixed states (made when first bound), clears, present and read-back.
#include "graphics/gpu/d3d11/d3d11_internal.h"

#include "platform/platform.h"
#include "platform/win32/native_window.h"

#include <cstring>
#include <sstream>

namespace gpu {

// Brings up Direct3D 11 on a window and runs the frame around the draws: targets, fixed states,
// clears, present and read-back. createDeviceAndSwapChain fills the shared state with the COM
// objects and sets the created flags, which the other calls test before they touch the context.
// Setters, clears, present and read-back call issueDeferredDraws first, so draws held back go out
// under the state they were made with. Fixed states are looked up by description in caches inside
// state, and textures and depth views by handle. releaseDevice empties all of it, after which a
// device can be created again.
Device device;
Context context;
SwapChain swapChain;
// Owns the raw COM pointers and object tables of the device. They are released by hand in
// releaseDevice, so overwriting this struct while it holds objects would leak them.
DeviceState state;
Counters counters;
bool keepDefaultAllocator = false;
// When set, present waits for the GPU after each successful swap, which trades speed for frames
// that are finished by the time present returns.
bool finishEveryPresent = false;

namespace {

// The values are mapped by name, so the layer's enum need not share Direct3D's numbering. A value
// outside the enum falls through to LESS.
D3D11_COMPARISON_FUNC d3dComparison(Comparison c) {
    switch (c) {
    case Comparison::Never: return D3D11_COMPARISON_NEVER;
    case Comparison::Less: return D3D11_COMPARISON_LESS;
    case Comparison::Equal: return D3D11_COMPARISON_EQUAL;
    case Comparison::LessEqual: return D3D11_COMPARISON_LESS_EQUAL;
    case Comparison::Greater: return D3D11_COMPARISON_GREATER;
    case Comparison::NotEqual: return D3D11_COMPARISON_NOT_EQUAL;
    case Comparison::GreaterEqual: return D3D11_COMPARISON_GREATER_EQUAL;
    case Comparison::Always: return D3D11_COMPARISON_ALWAYS;
    }
    return D3D11_COMPARISON_LESS;
}

// A value outside the listed factors falls through to ONE.
D3D11_BLEND d3dBlend(Blend b) {
    switch (b) {
    case Blend::Zero: return D3D11_BLEND_ZERO;
    case Blend::One: return D3D11_BLEND_ONE;
    case Blend::SrcAlpha: return D3D11_BLEND_SRC_ALPHA;
    case Blend::InvSrcAlpha: return D3D11_BLEND_INV_SRC_ALPHA;
    }
    return D3D11_BLEND_ONE;
}

// These comparisons are the cache keys of stateFor. A field added to a description must be added
// here too, or two descriptions that differ in it would share whichever object was made first.
bool sameDesc(const DepthStencilDesc& a, const DepthStencilDesc& b) {
    return a.depthEnable == b.depthEnable && a.depthWriteAll == b.depthWriteAll && a.depthFunc == b.depthFunc &&
           a.stencilEnable == b.stencilEnable;
}
bool sameDesc(const RasterizerDesc& a, const RasterizerDesc& b) {
    return a.fill == b.fill && a.cull == b.cull && a.frontCounterClockwise == b.frontCounterClockwise &&
           a.depthClipEnable == b.depthClipEnable && a.scissorEnable == b.scissorEnable;
}
bool sameDesc(const BlendDesc& a, const BlendDesc& b) {
    return a.blendEnable == b.blendEnable && a.src == b.src && a.dest == b.dest && a.op == b.op &&
           a.srcAlpha == b.srcAlpha && a.destAlpha == b.destAlpha && a.opAlpha == b.opAlpha &&
           a.writeMask == b.writeMask;
}

// The three makeState overloads return a new object that the caller must own, or null on failure,
// because out keeps its initial null when the create call fails.
ID3D11DepthStencilState* makeState(const DepthStencilDesc& desc) {
    D3D11_DEPTH_STENCIL_DESC d{};
    d.DepthEnable = desc.depthEnable;
    d.DepthWriteMask = desc.depthWriteAll ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
    d.DepthFunc = d3dComparison(desc.depthFunc);
    d.StencilEnable = desc.stencilEnable;
    d.StencilReadMask = D3D11_DEFAULT_STENCIL_READ_MASK;
    d.StencilWriteMask = D3D11_DEFAULT_STENCIL_WRITE_MASK;
    // Keep and always-pass on both faces mean that enabling the stencil leaves its contents
    // unchanged. Zero is not a valid stencil operation or comparison in Direct3D, so the zeroed
    // struct has to be filled in.
    const D3D11_DEPTH_STENCILOP_DESC keep{D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                          D3D11_COMPARISON_ALWAYS};
    d.FrontFace = d.BackFace = keep;
    ID3D11DepthStencilState* out = nullptr;
    state.device->CreateDepthStencilState(&d, &out);
    return out;
}

ID3D11RasterizerState* makeState(const RasterizerDesc& desc) {
    D3D11_RASTERIZER_DESC d{};
    d.FillMode = desc.fill == FillMode::Wireframe ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID;
    // Whatever is neither None nor Front becomes back-face culling.
    d.CullMode = desc.cull == CullMode::None    ? D3D11_CULL_NONE
                 : desc.cull == CullMode::Front ? D3D11_CULL_FRONT
                                                : D3D11_CULL_BACK;
    d.FrontCounterClockwise = desc.frontCounterClockwise;
    d.DepthClipEnable = desc.depthClipEnable;
    d.ScissorEnable = desc.scissorEnable;
    ID3D11RasterizerState* out = nullptr;
    state.device->CreateRasterizerState(&d, &out);
    return out;
}

ID3D11BlendState* makeState(const BlendDesc& desc) {
    D3D11_BLEND_DESC d{};
    // Independent blending stays off in the zeroed description, so target 0's settings are the
    // ones Direct3D uses.
    D3D11_RENDER_TARGET_BLEND_DESC& t = d.RenderTarget[0];
    t.BlendEnable = desc.blendEnable;
    t.SrcBlend = d3dBlend(desc.src);
    t.DestBlend = d3dBlend(desc.dest);
    t.BlendOp = D3D11_BLEND_OP_ADD;
    t.SrcBlendAlpha = d3dBlend(desc.srcAlpha);
    t.DestBlendAlpha = d3dBlend(desc.destAlpha);
    t.BlendOpAlpha = D3D11_BLEND_OP_ADD;
    t.RenderTargetWriteMask = desc.writeMask;
    ID3D11BlendState* out = nullptr;
    state.device->CreateBlendState(&d, &out);
    return out;
}

// The state object of a description, made once; null when the device refuses it.
template <typename Desc, typename T>
T* stateFor(StateCache<Desc, T>& cache, const Desc& desc) {
    // A linear search is enough for a handful of distinct states. The cache keeps ownership of the
    // object; callers get a borrowed pointer that is good until releaseDevice clears the cache.
    for (auto& entry : cache.entries)
        if (sameDesc(entry.first, desc)) return entry.second;
    T* made = makeState(desc);
    // A refusal is not remembered, so the next call with the same description asks the device
    // again.
    if (made) cache.entries.emplace_back(desc, made);
    return made;
}

// Copies the back buffer into the staging texture and gives its pixels, top row first.
bool readBackBufferPixels(std::vector<uint8_t>& rgba) {
    const UINT width = swapChain.desc.width, height = swapChain.desc.height;
    // The staging texture is made at the first read and kept for later ones, so reading each frame
    // does not allocate each time. It is released with the device.
    if (!state.readBack) {
        D3D11_TEXTURE2D_DESC d{};
        d.Width = width;
        d.Height = height;
        d.MipLevels = d.ArraySize = 1;
        // CopyResource needs the same size and a compatible format on both sides, so this must
        // follow the back buffer's own format and size.
        d.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        d.SampleDesc.Count = 1;
        d.Usage = D3D11_USAGE_STAGING;
        d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        if (FAILED(state.device->CreateTexture2D(&d, nullptr, &state.readBack))) return false;
    }
    state.context->CopyResource(state.readBack, state.backBuffer);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // Mapping for read without the do-not-wait flag blocks until the GPU has carried out the copy
    // above, so the pixels are complete but the caller stalls.
    if (FAILED(state.context->Map(state.readBack, 0, D3D11_MAP_READ, 0, &mapped))) return false;
    const size_t rowBytes = size_t(width) * 4;
    rgba.resize(rowBytes * height);
    // The driver may pad rows, so RowPitch can exceed the packed row. At a width of 100 a packed
    // row is 400 bytes; with a pitch of 512, copying the whole block at once would put padding
    // among the pixels.
    for (UINT y = 0; y < height; ++y)
        std::memcpy(rgba.data() + y * rowBytes,
                    static_cast<const uint8_t*>(mapped.pData) + mappedRowOffset(y, mapped.RowPitch), rowBytes);
    // The texture must be unmapped before the next CopyResource can write to it.
    state.context->Unmap(state.readBack, 0);
    return true;
}

}  // namespace

Status createDeviceAndSwapChain(const SwapChainDesc& desc) {
    // A second device is refused rather than replacing the first, whose objects would otherwise be
    // lost. Call releaseDevice first.
    if (device.created) return kStatusInvalidCall;
    HWND hwnd = platform::nativeWindow(desc.outputWindow);
    if (!hwnd || desc.width == 0 || desc.height == 0) return kStatusInvalidCall;
    // The back buffer and the staging texture in readBackBufferPixels are both fixed to this
    // format, and read-back counts four bytes per pixel.
    if (desc.format != Format::R8G8B8A8Unorm) return kStatusInvalidArgument;

    DXGI_SWAP_CHAIN_DESC d{};
    d.BufferDesc.Width = desc.width;
    d.BufferDesc.Height = desc.height;
    d.BufferDesc.RefreshRate = {desc.refreshNumerator, desc.refreshDenominator};
    d.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    // Zero means unspecified for the sample and buffer counts and becomes 1, the smallest count
    // Direct3D accepts.
    d.SampleDesc.Count = desc.sampleCount ? desc.sampleCount : 1;
    d.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    d.BufferCount = desc.bufferCount ? desc.bufferCount : 1;
    d.OutputWindow = hwnd;
    // Full screen is the platform's borderless window, as on Linux; the swap chain stays windowed.
    d.Windowed = TRUE;
    d.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    // One feature level is asked for, so a GPU or driver without 11.0 fails here instead of
    // yielding a lesser device.
    const D3D_FEATURE_LEVEL wanted = D3D_FEATURE_LEVEL_11_0;
    D3D_FEATURE_LEVEL got{};
    // Everything is gathered in a local first, so a failure halfway leaves the global state
    // untouched.
    DeviceState made;
    HRESULT result =
        D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &wanted, 1, D3D11_SDK_VERSION, &d,
                                      &made.swapChain, &made.device, &got, &made.context);
    // Each step runs only if the one before succeeded, so result holds the first failure and one
    // block below handles them all.
    if (SUCCEEDED(result))
        result = made.swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&made.backBuffer));
    if (SUCCEEDED(result)) result = made.device->CreateRenderTargetView(made.backBuffer, nullptr, &made.backBufferView);
    if (FAILED(result)) {
        std::wostringstream message;
        message << L"Direct3D 11 device: failed with 0x" << std::hex << uint32_t(result);
        platform::printError(message.str());
        releaseCom(made.backBufferView);
        releaseCom(made.backBuffer);
        releaseCom(made.context);
        releaseCom(made.device);
        releaseCom(made.swapChain);
        // A rejected parameter is told apart from a machine that cannot run the device; the exact
        // code appears only in the printed message.
        return result == E_INVALIDARG ? kStatusInvalidArgument : kStatusUnsupported;
    }
    // From here the global state owns the pointers, and the local copy must not release them.
    state = std::move(made);
    // Direct3D starts with no target and an empty viewport. Binding the back buffer and a
    // full-size viewport lets a caller draw without setting either.
    state.context->OMSetRenderTargets(1, &state.backBufferView, nullptr);
    const D3D11_VIEWPORT viewport{0, 0, float(desc.width), float(desc.height), 0, 1};
    state.context->RSSetViewports(1, &viewport);

    swapChain = SwapChain{};
    swapChain.desc = desc;
    // After a present with a discarding swap chain the back buffer's contents are gone, as with the
    // window's own framebuffer on OpenGL.
    swapChain.drawsIntoWindow = true;
    swapChain.created = true;
    device.created = true;
    context.created = true;
    // Comes last, when state and the created flags already describe a working swap chain.
    if (!desc.windowed) setFullscreenState(true);
    return kStatusOk;
}

void releaseDevice() {
    // Has to run while the buffers, shaders and context that held-back draws refer to still exist.
    issueDeferredDraws();
    // Unbinds everything, so the context drops its own references and the releases below can
    // really free the objects.
    if (state.context) state.context->ClearState();
    resetPipeline();
    releaseTimestamps();
    // Views and state objects go before the device, and the context and device go last, since the
    // objects were made by them.
    state.buffers.clear();
    state.rings.clear();
    state.depthViews.clear();
    state.shaderViews.clear();
    state.samplers.clear();
    state.textures.clear();
    state.depthStates.clear();
    state.rasterizerStates.clear();
    state.blendStates.clear();
    releaseCom(state.readBack);
    releaseCom(state.frameFinished);
    releaseCom(state.backBufferView);
    releaseCom(state.backBuffer);
    releaseCom(state.swapChain);
    releaseCom(state.context);
    releaseCom(state.device);
    // Clears what the releases do not cover, such as the kept image and its request flag, so that
    // a later device starts fresh.
    state = DeviceState{};
    device = Device{};
    context = Context{};
    swapChain = SwapChain{};
}

Status createTexture2D(const TextureDesc& desc, Texture2D& out) {
    if (!device.created) return kStatusInvalidCall;
    // Depth textures are limited to one level. A chain longer than the size allows, such as 10
    // levels for 256 by 256 where 9 is the maximum, passes this test and is refused by
    // CreateTexture2D.
    if (desc.width == 0 || desc.height == 0 || desc.mipLevels == 0 || desc.mipLevels > 32 ||
        (desc.mipLevels > 1 && desc.format == Format::D32Float))
        return kStatusInvalidArgument;
    D3D11_TEXTURE2D_DESC d{};
    d.Width = desc.width;
    d.Height = desc.height;
    d.MipLevels = desc.mipLevels;
    d.ArraySize = 1;
    d.SampleDesc.Count = 1;
    d.Usage = D3D11_USAGE_DEFAULT;
    switch (desc.format) {
    // Bind flags decide later use: a depth texture can get a depth view but no shader view, while
    // the color formats can be sampled.
    case Format::D32Float: d.Format = DXGI_FORMAT_D32_FLOAT, d.BindFlags = D3D11_BIND_DEPTH_STENCIL; break;
    case Format::R8G8B8A8Unorm:
        d.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        d.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        break;
    case Format::R8Unorm: d.Format = DXGI_FORMAT_R8_UNORM, d.BindFlags = D3D11_BIND_SHADER_RESOURCE; break;
    case Format::R32G32B32A32Float:
        d.Format = DXGI_FORMAT_R32G32B32A32_FLOAT, d.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        break;
    default: return kStatusInvalidArgument;
    }
    ID3D11Texture2D* texture = nullptr;
    if (HRESULT result = state.device->CreateTexture2D(&d, nullptr, &texture); FAILED(result)) return Status(result);
    // The table takes ownership and gives the handle under which the views of this texture are
    // stored too. On the failure paths above, out is left as it was.
    out.handle = state.textures.add(texture);
    out.desc = desc;
    return kStatusOk;
}

Status createDepthStencilView(const Texture2D& texture, DepthStencilView& out) {
    if (!device.created) return kStatusInvalidCall;
    ID3D11Texture2D* resource = state.textures.get(texture.handle);
    if (!resource || texture.desc.format != Format::D32Float) return kStatusInvalidArgument;
    // A texture has one depth view, made on the first request and shared by later ones.
    if (!state.depthViews.get(texture.handle)) {
        ID3D11DepthStencilView* view = nullptr;
        if (HRESULT result = state.device->CreateDepthStencilView(resource, nullptr, &view); FAILED(result))
            return Status(result);
        // Depth views sit at their texture's index.
        if (state.depthViews.objects.size() < texture.handle) state.depthViews.objects.resize(texture.handle);
        state.depthViews.objects[texture.handle - 1] = view;
    }
    // The view keeps a pointer to the caller's Texture2D, so that object must stay in place for as
    // long as the view is used.
    out.texture = &texture;
    return kStatusOk;
}

Status createBackBufferView(RenderTargetView& out) {
    if (!swapChain.created) return kStatusInvalidCall;
    // No Direct3D object is made. The marker stands for the back buffer view in state, and
    // clearRenderTarget checks for it.
    out.framebuffer = kBackBufferTarget;
    out.width = swapChain.desc.width;
    out.height = swapChain.desc.height;
    return kStatusOk;
}

Status createDepthStencilState(const DepthStencilDesc& desc, DepthStencilState& out) {
    if (!device.created) return kStatusInvalidCall;
    // Making the object now reports a refusal at creation and leaves the later bind a cache
    // lookup. The caller's struct keeps only the description, so it has nothing to release. The
    // rasterizer and blend versions work the same way.
    if (!stateFor(state.depthStates, desc)) return kStatusInvalidArgument;
    out.desc = desc;
    out.created = true;
    return kStatusOk;
}

Status createRasterizerState(const RasterizerDesc& desc, RasterizerState& out) {
    if (!device.created) return kStatusInvalidCall;
    if (!stateFor(state.rasterizerStates, desc)) return kStatusInvalidArgument;
    out.desc = desc;
    out.created = true;
    return kStatusOk;
}

Status createBlendState(const BlendDesc& desc, BlendState& out) {
    if (!device.created) return kStatusInvalidCall;
    if (!stateFor(state.blendStates, desc)) return kStatusInvalidArgument;
    out.desc = desc;
    out.created = true;
    return kStatusOk;
}

void setRenderTarget(const RenderTargetView*, const DepthStencilView* depth) {
    issueDeferredDraws();
    if (!device.created) return;
    // Without a depth view, or with one whose texture has none in the table, null is bound and
    // drawing goes on without a depth buffer.
    state.boundDepth = depth && depth->texture ? state.depthViews.get(depth->texture->handle) : nullptr;
    // The color target is the back buffer whatever the first argument says; only the depth view
    // varies.
    state.context->OMSetRenderTargets(1, &state.backBufferView, state.boundDepth);
}

void setDepthStencilState(const DepthStencilState* s, uint32_t stencilRef) {
    issueDeferredDraws();
    if (!device.created) return;
    // A null state selects the default description, through the same cache as the others. If the
    // device refuses a description, null is bound, which means Direct3D's own default.
    state.context->OMSetDepthStencilState(stateFor(state.depthStates, s ? s->desc : DepthStencilDesc{}), stencilRef);
}

void setRasterizerState(const RasterizerState* s) {
    issueDeferredDraws();
    if (!device.created) return;
    state.context->RSSetState(stateFor(state.rasterizerStates, s ? s->desc : RasterizerDesc{}));
}

void setBlendState(const BlendState* s, const float* blendFactor, uint32_t sampleMask) {
    issueDeferredDraws();
    if (!device.created) return;
    // Direct3D takes a null factor as all ones too; the array spells that out.
    const float ones[4] = {1, 1, 1, 1};
    state.context->OMSetBlendState(stateFor(state.blendStates, s ? s->desc : BlendDesc{}),
                                   blendFactor ? blendFactor : ones, sampleMask);
}

void setViewport(const Viewport& v) {
    issueDeferredDraws();
    if (!device.created) return;
    const D3D11_VIEWPORT viewport{v.x, v.y, v.width, v.height, v.minDepth, v.maxDepth};
    state.context->RSSetViewports(1, &viewport);
}

void clearRenderTarget(const RenderTargetView& target, const float rgba[4]) {
    issueDeferredDraws();
    if (!device.created || target.framebuffer != kBackBufferTarget) return;
    state.context->ClearRenderTargetView(state.backBufferView, rgba);
    // Snapshots of the running totals, so the work since the clear is a difference: 120 draws here
    // and 150 later mean 30 draws in between.
    counters.drawsAtLastClear = counters.draws;
    counters.uploadsAtLastClear = counters.uploads;
}

void clearDepth(const DepthStencilView& view, float depth) {
    issueDeferredDraws();
    if (!device.created || !view.texture) return;
    // A texture without a depth view is skipped. The stencil argument has no effect, as only the
    // depth flag is given.
    if (ID3D11DepthStencilView* d = state.depthViews.get(view.texture->handle))
        state.context->ClearDepthStencilView(d, D3D11_CLEAR_DEPTH, depth, 0);
}

namespace {

// Waits until the GPU has done everything submitted so far; the query is made once.
void waitForFinishedFrame() {
    if (!state.frameFinished) {
        D3D11_QUERY_DESC desc{D3D11_QUERY_EVENT, 0};
        // Without a query there is nothing to wait on, so the call returns at once and tries to
        // make it again next time.
        if (FAILED(state.device->CreateQuery(&desc, &state.frameFinished))) return;
    }
    // An event query has no Begin; End places a marker after the commands issued so far.
    state.context->End(state.frameFinished);
    BOOL done = FALSE;
    HRESULT result = S_FALSE;
    // S_FALSE means the marker has not been reached. Passing no flags lets GetData flush the
    // queued commands, without which the GPU might never get to the marker. An error such as a
    // removed device also ends the loop, and is not counted as finished.
    while ((result = state.context->GetData(state.frameFinished, &done, sizeof(done), 0)) == S_FALSE) {
    }
    if (SUCCEEDED(result)) ++counters.finishedPresents;
}

}  // namespace

Status present(uint32_t syncInterval) {
    issueDeferredDraws();
    if (!swapChain.created) return kStatusInvalidCall;
    // The image has to be taken before Present, because the discarding swap effect leaves the back
    // buffer undefined afterwards.
    if (state.keepNextImage) {
        state.keepNextImage = false;
        // An emptied image no longer matches the expected size, so readBackBuffer falls back to
        // reading the back buffer itself.
        if (!readBackBufferPixels(state.presentedImage)) state.presentedImage.clear();
    }
    // Any interval above zero waits for one vertical blank, so 2 behaves as 1.
    const HRESULT result = state.swapChain->Present(syncInterval > 0 ? 1 : 0, 0);
    if (FAILED(result)) return result == DXGI_ERROR_DEVICE_REMOVED ? kStatusDeviceRemoved : Status(result);
    if (finishEveryPresent) waitForFinishedFrame();
    // Counts successful presents only, since failures have returned above.
    ++counters.presents;
    return kStatusOk;
}

// The request lasts for one present. Later presents without it leave the stored image as it is.
void keepNextPresentedImage() { state.keepNextImage = true; }

bool readBackBuffer(std::vector<uint8_t>& rgba, int& width, int& height) {
    issueDeferredDraws();
    if (!swapChain.created) return false;
    width = int(swapChain.desc.width);
    height = int(swapChain.desc.height);
    // A kept image is preferred over the live back buffer, which may be undefined after a present.
    // For 800 by 600 it must hold 1920000 bytes; an empty one does not match.
    if (state.presentedImage.size() == size_t(width) * 4 * size_t(height)) {
        rgba = state.presentedImage;
        return true;
    }
    return readBackBufferPixels(rgba);
}

}  // namespace gpu
