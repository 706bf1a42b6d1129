// The frame driver: measure the frame, apply the game state's updates, begin the frame; at the
// end draw the tools on top, flush the text, present and advance the input bindings.
#include "app/app.h"
#include "console/console.h"
#include "graphics/graphics.h"
#include "input/input.h"
#include "world/world.h"

namespace graphics {
namespace {

constexpr float kClearColour[4] = {0.0f, 0.2f, 0.4f, 0.0f};

// What the game state lets move: everything while running; while paused with the console closed
// only the player's own update (animation, the free camera) and the camera; nothing otherwise.
void updateSimulation() {
    const bool consoleOpen = console::devConsole.consoleOpen;
    if (app::gameState == app::Running) {
        world::playerCharacter.playerControlEnabled = !consoleOpen;
        world::camera.cameraControlEnabled = !consoleOpen;
        world::updatePlatforms(app::frameDelta);
        world::updatePlayer(app::frameDelta);
        world::stepPhysics(app::frameDelta);
        world::updateCamera(app::frameDelta);
    } else if (app::gameState == app::Paused && !consoleOpen) {
        world::camera.cameraControlEnabled = true;
        world::updatePlayer(app::frameDelta);
        world::updateCamera(app::frameDelta);
    }
}

}  // namespace

Status beginFrame() {
    if (!immediateContext) return kStatusOk;  // no device: nothing to clear
    gpu::clearRenderTarget(renderTargetView, kClearColour);
    gpu::clearDepth(depthStencilView, 1.0f);
    gpu::setIndexBuffer(&sharedIndexBuffer, gpu::Format::R32Uint, 0);
    gpu::setConstantBuffer(gpu::ShaderStage::Vertex, 0, &drawConstantBuffer);
    beginTextFrame(consolasFont);
    beginTextFrame(arialFont);
    gpu::setRasterizerState(app::debugToggles.physicsDebugView ? &wireframeRasterizerState : &solidRasterizerState);
    app::tickTimer(1);
    return kStatusOk;
}

void updateFrame() {
    app::tickTimer(0);
    app::frameDelta = app::frameTimer.elapsed[0];
    app::sampleCpuUsage();
    // Every frame while focused: the cursor stays hidden and inside the window.
    if (app::mainWindow && platform::focusedWindow() == app::mainWindow) {
        platform::showCursor(false);
        platform::clipCursor(&app::settings.clipRect);
    }
    app::updateGameState();
    updateSimulation();
    beginFrame();
}

namespace {

// The second overlay page's mouse totals, at offsets from the screen centre in text coordinates.
void drawMouseTotals() {
    wchar_t number[64];
    const app::Settings& s = app::settings;
    app::formatText(number, 64, L"%.3f", static_cast<double>(input::mouse.totalX));
    drawText(consolasFont, number, 10.0f, s.screenRight + 260.0f, s.screenBottom - 180.0f, 0xFFFFFFFF, 0);
    app::formatText(number, 64, L"%.3f", static_cast<double>(input::mouse.totalY));
    drawText(consolasFont, number, 10.0f, s.screenRight + 320.0f, s.screenBottom - 150.0f, 0xFFFFFFFF, 0);
}

}  // namespace

void renderDebugScene() {
    if (!immediateContext) return;
    gpu::setDepthStencilState(&depthOffState, 1);
    bindShaderProgram(colorProgram);
    if (app::debugToggles.physicsDebugView) world::drawPhysicsDebugView();
    if (app::debugToggles.showDebugOverlay && app::debugToggles.debugOverlayPage == 1) {
        bindShaderProgram(colorProgram);
        drawMouseTotals();
    }
}

void renderFrame() {
    if (app::settings.debug) renderDebugScene();
    app::tickTimer(19);
    // Arial last, so the pause title lies on top.
    flushText(consolasFont);
    flushText(arialFont);
    presentFrame();
    // Captures and dumps see the frame as presented, before the bindings move on.
    if (app::presentedFrameHook) app::presentedFrameHook(app::frameNumber);
    input::endFrameInput();
    app::tickTimer(32);
}

}  // namespace graphics
