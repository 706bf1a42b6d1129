// The device, the swap chain, the depth buffer, the back buffer's view and the fixed states.
#include "core/game_state.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/status.h"
#include "graphics/graphics.h"

#include <utility>

namespace graphics {

// Brings rendering up in a fixed order and takes it down again. initDirect3D passes one swap-chain
// description through its steps: the first fills it, and the depth buffer and viewport then take
// their size from it. Each step stops at its first failed call and leaves that call's status in
// core::lastStatus. The pointers below also tell whether a device exists: presentFrame,
// releaseGraphics, the frame driver and the read-back return early while theirs is null.
gpu::Device* d3dDevice = nullptr;
gpu::Context* immediateContext = nullptr;
gpu::SwapChain* swapChain = nullptr;
gpu::RenderTargetView renderTargetView;
gpu::DepthStencilView depthStencilView;
gpu::DepthStencilState depthOnState;
gpu::DepthStencilState depthOffState;
gpu::RasterizerState solidRasterizerState;
gpu::RasterizerState wireframeRasterizerState;
gpu::BlendState alphaBlendState;

namespace {

// Only the depth-stencil view refers to it.
gpu::Texture2D depthTexture;

// Stores the status and reports a failure; true when the call succeeded.
bool check(Status status, const wchar_t* message) {
    // Stored on success too, so it holds the latest checked call's result; initDirect3D returns it
    // after a failure.
    core::lastStatus = status;
    if (succeeded(status)) return true;
    core::reportFailure(message, status);
    return false;
}

}  // namespace

namespace {

// The device and the swap chain of the back-buffer size, on the main window.
bool createDeviceAndSwapChain(gpu::SwapChainDesc& chain) {
    const core::Settings& s = core::settings;
    // A negative resolution becomes 0 before the cast; -1 would otherwise wrap to 4294967295.
    chain.width = static_cast<uint32_t>(s.resolutionX > 0 ? s.resolutionX : 0);
    chain.height = static_cast<uint32_t>(s.resolutionY > 0 ? s.resolutionY : 0);
    if (s.vsync) {
        chain.refreshNumerator = hardwareInfo.refreshNumerator;
        chain.refreshDenominator = hardwareInfo.refreshDenominator;
    } else {
        // The denominator stays nonzero so that 0/1 is a valid ratio. The waiting itself is chosen
        // in presentFrame, which reads the vsync setting again each frame.
        chain.refreshNumerator = 0;
        chain.refreshDenominator = 1;
    }
    chain.format = gpu::Format::R8G8B8A8Unorm;
    chain.sampleCount = 1;  // the anti-aliasing settings have no effect
    chain.bufferCount = s.tripleBuffering ? 3 : 1;
    chain.outputWindow = core::mainWindow;
    chain.windowed = !s.fullscreen;
    if (!check(gpu::createDeviceAndSwapChain(chain), L"Unable to create swapchain.\nError code: %s (0x%X)"))
        return false;
    // Set only after creation succeeded, so a failure leaves them null. They point at the gpu
    // layer's own objects and must not be deleted.
    d3dDevice = &gpu::device;
    immediateContext = &gpu::context;
    swapChain = &gpu::swapChain;
    return true;
}

// The depth buffer, the two depth states (on is bound) and the render target with its depth view.
bool createRenderTargets(const gpu::SwapChainDesc& chain) {
    gpu::TextureDesc depthDesc{chain.width, chain.height, gpu::Format::D32Float};
    if (!check(gpu::createTexture2D(depthDesc, depthTexture),
               L"Unable to create depth stencil texture.\nError code: %s (0x%X)"))
        return false;

    gpu::DepthStencilDesc depthOn;
    depthOn.depthEnable = true;
    depthOn.depthWriteAll = true;
    // A strict test: at equal depth the pixel drawn first stays, and one at exactly 1.0 fails
    // against the 1.0 that beginFrame clears to.
    depthOn.depthFunc = gpu::Comparison::Less;
    depthOn.stencilEnable = false;
    // Differs from depthOn in one flag. With the depth test off Direct3D writes no depth either,
    // so depthWriteAll has no effect here.
    gpu::DepthStencilDesc depthOff = depthOn;
    depthOff.depthEnable = false;
    for (auto [desc, state] : {std::pair{&depthOn, &depthOnState}, std::pair{&depthOff, &depthOffState}})
        if (!check(gpu::createDepthStencilState(*desc, *state),
                   L"Unable to create depth stencil state.\nError code: %s (0x%X)"))
            return false;
    gpu::setDepthStencilState(&depthOnState, 1);

    if (!check(gpu::createDepthStencilView(depthTexture, depthStencilView),
               L"Unable to create depth stencil view.\nError code: %s (0x%X)"))
        return false;
    if (!check(gpu::createBackBufferView(renderTargetView), L"Unable to create render target.\nError code: %s (0x%X)"))
        return false;
    // Direct3D needs both views to be the same size, which is why the depth texture uses the
    // chain's width and height.
    gpu::setRenderTarget(&renderTargetView, &depthStencilView);
    return true;
}

// Solid (bound) and wireframe rasterizer states, and the viewport over the whole back buffer.
bool createRasterizerStates(const gpu::SwapChainDesc& chain) {
    gpu::RasterizerDesc solid;
    solid.fill = gpu::FillMode::Solid;
    solid.cull = gpu::CullMode::Back;
    solid.frontCounterClockwise = false;
    // Triangles beyond the near or far plane are not clipped; their depth is clamped to the
    // viewport's range.
    solid.depthClipEnable = false;
    solid.scissorEnable = false;
    gpu::RasterizerDesc wireframe = solid;
    wireframe.fill = gpu::FillMode::Wireframe;
    // No culling, so the edges of faces turned away show as well.
    wireframe.cull = gpu::CullMode::None;
    for (auto [desc, state] :
         {std::pair{&solid, &solidRasterizerState}, std::pair{&wireframe, &wireframeRasterizerState}})
        if (!check(gpu::createRasterizerState(*desc, *state),
                   L"Unable to create rasterizer state.\nError code: %s (0x%X)"))
            return false;
    // Only the initial state: beginFrame picks solid or wireframe again each frame.
    gpu::setRasterizerState(&solidRasterizerState);

    gpu::Viewport viewport;
    viewport.width = static_cast<float>(chain.width);
    viewport.height = static_cast<float>(chain.height);
    viewport.minDepth = 0.0f;
    viewport.maxDepth = 1.0f;
    gpu::setViewport(viewport);
    return true;
}

// Alpha blending, bound for everything drawn.
bool createBlendState() {
    gpu::BlendDesc blend;
    blend.blendEnable = true;
    // Colour is source * a + target * (1 - a): 0.8 at alpha 0.25 over 0.4 gives 0.2 + 0.3 = 0.5.
    // The result depends on what is already drawn, so draw order matters.
    blend.src = gpu::Blend::SrcAlpha;
    blend.dest = gpu::Blend::InvSrcAlpha;
    blend.op = gpu::BlendOp::Add;
    // The target's alpha is replaced by the source's, not blended.
    blend.srcAlpha = gpu::Blend::One;
    blend.destAlpha = gpu::Blend::Zero;
    blend.opAlpha = gpu::BlendOp::Add;
    blend.writeMask = 0xF;
    if (!check(gpu::createBlendState(blend, alphaBlendState),
               L"Unable to create alpha blending state.\nError code: %s (0x%X)"))
        return false;
    gpu::setBlendState(&alphaBlendState, nullptr, 0xFFFFFFFFu);
    return true;
}

}  // namespace

Status initDirect3D() {
    core::writeLog(core::LogPlain, true, L"Initializing D3D11...");
    gpu::SwapChainDesc chain;
    // The || chain stops at the first failure. If a step after the first fails, the device
    // pointers stay set, so releaseGraphics can still clean up.
    if (!createDeviceAndSwapChain(chain) || !createRenderTargets(chain) || !createRasterizerStates(chain) ||
        !createBlendState())
        return core::lastStatus;
    core::writeLog(core::LogSuccess, false, L" done!\n");
    return kStatusOk;
}

void presentFrame() {
    if (!swapChain) return;
    // A frame refused by the presentation queue is simply dropped: nothing to test.
    gpu::present(core::settings.vsync ? 1 : 0);
}

// A second call, or one without a device, returns at once.
void releaseGraphics() {
    if (!d3dDevice) return;
    core::writeLog(core::LogPlain, true, L"Cleaning D3D11...");
    // Comes before the release because DXGI does not allow a swap chain to be released while
    // fullscreen.
    gpu::setFullscreenState(false);
    gpu::releaseDevice();
    d3dDevice = nullptr;
    immediateContext = nullptr;
    swapChain = nullptr;
    // Handles are table indices, so one kept from the old device could name an unrelated object of
    // the next.
    renderTargetView = gpu::RenderTargetView{};
    depthStencilView = gpu::DepthStencilView{};
    // Their OpenGL objects went with the context.
    colorProgram = ShaderProgram{};
    colorProgramLarge = ShaderProgram{};
    meshProgram = ShaderProgram{};
    meshProgramLarge = ShaderProgram{};
    skinnedProgram = ShaderProgram{};
    currentShaderProgram = nullptr;
    drawConstantBuffer = gpu::Buffer{};
    paletteTexture = gpu::Texture2D{};
    sharedIndexBuffer = gpu::Buffer{};
    core::writeLog(core::LogSuccess, false, L" done!\n");
}

}  // namespace graphics
