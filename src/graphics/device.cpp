// The device, the swap chain, the depth buffer, the back buffer's view and the fixed states.
#include "core/game_state.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/status.h"
#include "graphics/graphics.h"

namespace graphics {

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
    core::lastStatus = status;
    if (succeeded(status)) return true;
    core::reportFailure(message, status);
    return false;
}

}  // namespace

Status initDirect3D() {
    core::writeLog(core::LogPlain, true, L"Initializing D3D11...");
    const core::Settings& s = core::settings;

    gpu::SwapChainDesc chain;
    chain.width = static_cast<uint32_t>(s.resolutionX > 0 ? s.resolutionX : 0);
    chain.height = static_cast<uint32_t>(s.resolutionY > 0 ? s.resolutionY : 0);
    if (s.vsync) {
        chain.refreshNumerator = hardwareInfo.refreshNumerator;
        chain.refreshDenominator = hardwareInfo.refreshDenominator;
    } else {
        chain.refreshNumerator = 0;
        chain.refreshDenominator = 1;
    }
    chain.format = gpu::Format::R8G8B8A8Unorm;
    chain.sampleCount = 1;  // the anti-aliasing settings have no effect
    chain.bufferCount = s.tripleBuffering ? 3 : 1;
    chain.outputWindow = core::mainWindow;
    chain.windowed = !s.fullscreen;
    if (!check(gpu::createDeviceAndSwapChain(chain), L"Unable to create swapchain.\nError code: %s (0x%X)"))
        return core::lastStatus;
    d3dDevice = &gpu::device;
    immediateContext = &gpu::context;
    swapChain = &gpu::swapChain;

    gpu::TextureDesc depthDesc{chain.width, chain.height, gpu::Format::D32Float};
    if (!check(gpu::createTexture2D(depthDesc, depthTexture),
               L"Unable to create depth stencil texture.\nError code: %s (0x%X)"))
        return core::lastStatus;

    gpu::DepthStencilDesc depthOn;
    depthOn.depthEnable = true;
    depthOn.depthWriteAll = true;
    depthOn.depthFunc = gpu::Comparison::Less;
    depthOn.stencilEnable = false;
    if (!check(gpu::createDepthStencilState(depthOn, depthOnState),
               L"Unable to create depth stencil state.\nError code: %s (0x%X)"))
        return core::lastStatus;
    gpu::DepthStencilDesc depthOff = depthOn;
    depthOff.depthEnable = false;
    if (!check(gpu::createDepthStencilState(depthOff, depthOffState),
               L"Unable to create depth stencil state.\nError code: %s (0x%X)"))
        return core::lastStatus;
    gpu::setDepthStencilState(&depthOnState, 1);

    if (!check(gpu::createDepthStencilView(depthTexture, depthStencilView),
               L"Unable to create depth stencil view.\nError code: %s (0x%X)"))
        return core::lastStatus;
    if (!check(gpu::createBackBufferView(renderTargetView), L"Unable to create render target.\nError code: %s (0x%X)"))
        return core::lastStatus;
    gpu::setRenderTarget(&renderTargetView, &depthStencilView);

    gpu::RasterizerDesc solid;
    solid.fill = gpu::FillMode::Solid;
    solid.cull = gpu::CullMode::Back;
    solid.frontCounterClockwise = false;
    solid.depthClipEnable = false;
    solid.scissorEnable = false;
    if (!check(gpu::createRasterizerState(solid, solidRasterizerState),
               L"Unable to create rasterizer state.\nError code: %s (0x%X)"))
        return core::lastStatus;
    gpu::RasterizerDesc wireframe = solid;
    wireframe.fill = gpu::FillMode::Wireframe;
    wireframe.cull = gpu::CullMode::None;
    if (!check(gpu::createRasterizerState(wireframe, wireframeRasterizerState),
               L"Unable to create rasterizer state.\nError code: %s (0x%X)"))
        return core::lastStatus;
    gpu::setRasterizerState(&solidRasterizerState);

    gpu::Viewport viewport;
    viewport.width = static_cast<float>(chain.width);
    viewport.height = static_cast<float>(chain.height);
    viewport.minDepth = 0.0f;
    viewport.maxDepth = 1.0f;
    gpu::setViewport(viewport);

    gpu::BlendDesc blend;
    blend.blendEnable = true;
    blend.src = gpu::Blend::SrcAlpha;
    blend.dest = gpu::Blend::InvSrcAlpha;
    blend.op = gpu::BlendOp::Add;
    blend.srcAlpha = gpu::Blend::One;
    blend.destAlpha = gpu::Blend::Zero;
    blend.opAlpha = gpu::BlendOp::Add;
    blend.writeMask = 0xF;
    if (!check(gpu::createBlendState(blend, alphaBlendState),
               L"Unable to create alpha blending state.\nError code: %s (0x%X)"))
        return core::lastStatus;
    gpu::setBlendState(&alphaBlendState, nullptr, 0xFFFFFFFFu);

    core::writeLog(core::LogSuccess, false, L" done!\n");
    return kStatusOk;
}

void presentFrame() {
    if (!swapChain) return;
    // A frame refused by the presentation queue is simply dropped: nothing to test.
    gpu::present(core::settings.vsync ? 1 : 0);
}

void releaseGraphics() {
    if (!d3dDevice) return;
    core::writeLog(core::LogPlain, true, L"Cleaning D3D11...");
    gpu::setFullscreenState(false);
    gpu::releaseDevice();
    d3dDevice = nullptr;
    immediateContext = nullptr;
    swapChain = nullptr;
    renderTargetView = gpu::RenderTargetView{};
    depthStencilView = gpu::DepthStencilView{};
    // Their OpenGL objects went with the context.
    colorProgram = ShaderProgram{};
    colorProgramLarge = ShaderProgram{};
    meshProgram = ShaderProgram{};
    meshProgramLarge = ShaderProgram{};
    currentShaderProgram = nullptr;
    drawConstantBuffer = gpu::Buffer{};
    sharedIndexBuffer = gpu::Buffer{};
    core::writeLog(core::LogSuccess, false, L" done!\n");
}

}  // namespace graphics
