// The frame driver: measure the frame, apply the game state's updates, begin the frame; at the
// end draw the tools on top, flush the text, present and advance the input bindings.
#include "console/console.h"
#include "core/game_state.h"
#include "core/profile.h"
#include "core/settings.h"
#include "core/status.h"
#include "core/timing.h"
#include "frame/frame.h"
#include "frame/overlays.h"
#include "graphics/graphics.h"
#include "input/input.h"
#include "world/world.h"

#include <iterator>

namespace frame {

void updateGameState() {
    const input::InputBinding* slots = input::keyboard.slots;
    const bool escape = input::isPressed(slots[input::kSlotEscape]);
    const bool pause = input::isPressed(slots[input::kSlotPause]);
    const bool consoleOpen = console::devConsole.consoleOpen;
    if (!consoleOpen) {
        switch (core::gameState) {
        case core::Running:
        case core::Paused:
            if (escape) {
                if (core::settings.debug) platform::postQuitMessage(0);
                else core::gameState = core::ExitPending;
            } else if (pause) {
                core::gameState = core::gameState == core::Running ? core::Paused : core::Running;
            }
            break;
        case core::ExitPending:
            if (escape) platform::postQuitMessage(0);
            break;
        default: break;
        }
    }
    if (console::devConsole.consoleEnabled && input::isPressed(slots[input::kSlotDevConsole]))
        console::devConsole.consoleOpen = !console::devConsole.consoleOpen;
}

namespace {

constexpr float kClearColour[4] = {0.0f, 0.2f, 0.4f, 0.0f};

// GPU time is measured for a profiled frame while the statistics page shows it or a trace
// records it.
bool gpuTiming = false;

bool gpuTimesWanted() {
    const core::DebugToggles& t = core::debugToggles;
    return core::frameProfileOpen() &&
           ((core::settings.debug && t.showDebugOverlay && t.debugOverlayPage == 0) || core::traceRecording());
}

// The timestamp written at the end of each phase with GPU work; mark 0 is the frame's start.
constexpr core::Phase kPhaseOfMark[] = {
    core::Phase::FrameStart, core::Phase::WorldPass,   core::Phase::MarkerAndPausePasses,
    core::Phase::Console,    core::Phase::PhysicsView, core::Phase::Overlays,
    core::Phase::Text};
static_assert(std::size(kPhaseOfMark) <= gpu::kTimestampMarks);

// Results of earlier frames, as they come in: each phase's time since the mark before it.
void collectGpuTimes() {
    uint64_t frame = 0;
    double ms[gpu::kTimestampMarks];
    while (gpu::readTimestamps(frame, ms)) {
        double previous = 0;
        for (size_t i = 1; i < std::size(kPhaseOfMark); ++i) {
            if (ms[i] < 0) continue;
            core::recordGpuTime(frame, kPhaseOfMark[i], ms[i] - previous);
            previous = ms[i];
        }
    }
}

// What the game state lets move: everything while running or stepping; while paused with the
// console closed only the player's own update (animation, the free camera) and the camera;
// nothing otherwise.
void updateSimulation() {
    const bool consoleOpen = console::devConsole.consoleOpen;
    const double simulated = core::frameDelta * core::timeScale;
    const bool stepping = core::gameState == core::Paused && stepFramesLeft > 0;
    if (stepping) --stepFramesLeft;
    if (core::gameState != core::Paused) stepFramesLeft = 0;  // a step left over never runs later
    if (core::gameState == core::Running || stepping) {
        world::playerCharacter.playerControlEnabled = !consoleOpen;
        world::camera.cameraControlEnabled = !consoleOpen;
        world::updatePlatforms(simulated);
        endPhase(core::Phase::Platforms);
        world::updatePlayer(simulated);
        endPhase(core::Phase::PlayerAndAnimation);
        world::stepPhysics(simulated);
        endPhase(core::Phase::PhysicsStep);
        world::updateCamera(core::frameDelta);
        endPhase(core::Phase::Camera);
    } else if (core::gameState == core::Paused && !consoleOpen) {
        world::camera.cameraControlEnabled = true;
        world::updatePlayer(simulated);
        endPhase(core::Phase::PlayerAndAnimation);
        world::updateCamera(core::frameDelta);
        endPhase(core::Phase::Camera);
    }
}

}  // namespace

void endPhase(core::Phase phase) {
    core::markPhase(phase);
    if (!gpuTiming) return;
    for (size_t i = 1; i < std::size(kPhaseOfMark); ++i)
        if (kPhaseOfMark[i] == phase) gpu::writeTimestamp(uint32_t(i));
}

Status beginFrame() {
    if (!graphics::immediateContext) return kStatusOk;  // no device: nothing to clear
    collectGpuTimes();
    gpuTiming = gpuTimesWanted() && gpu::beginTimestamps(core::frameNumber);
    if (gpuTiming) gpu::writeTimestamp(0);
    gpu::clearRenderTarget(graphics::renderTargetView, kClearColour);
    gpu::clearDepth(graphics::depthStencilView, 1.0f);
    gpu::setIndexBuffer(&graphics::sharedIndexBuffer, gpu::Format::R32Uint, 0);
    gpu::setConstantBuffer(gpu::ShaderStage::Vertex, 0, &graphics::drawConstantBuffer);
    graphics::beginTextFrame(graphics::consolasFont);
    beginTextFrame(graphics::arialFont);
    gpu::setRasterizerState(core::debugToggles.physicsDebugView ? &graphics::wireframeRasterizerState
                                                                : &graphics::solidRasterizerState);
    core::tickTimer(core::kSlotFrameStart);
    endPhase(core::Phase::FrameStart);
    return kStatusOk;
}

void updateFrame() {
    core::tickTimer(core::kSlotFrame);
    core::frameDelta = core::frameTimer.elapsed[core::kSlotFrame];
    core::sampleCpuUsage();
    // Every frame while focused: the cursor stays hidden and inside the window.
    if (core::mainWindow && platform::focusedWindow() == core::mainWindow) {
        platform::showCursor(false);
        platform::clipCursor(&core::settings.clipRect);
    }
    frame::updateGameState();
    if (input::isPressed(input::keyboard.slots[input::kSlotSnapshot])) snapshotPending = true;
    endPhase(core::Phase::InputAndMessages);
    updateSimulation();
    beginFrame();
}

namespace {

// The second overlay page's mouse totals, at offsets from the screen centre in text coordinates,
// shrunk with the pictures.
void drawMouseTotals(float scale) {
    wchar_t number[64];
    const core::Settings& s = core::settings;
    core::formatText(number, 64, L"%.3f", static_cast<double>(input::mouse.totalX));
    graphics::drawText(graphics::consolasFont, number, 10.0f, s.screenRight + 260.0f * scale,
                       s.screenBottom - 180.0f * scale, 0xFFFFFFFF, 0);
    core::formatText(number, 64, L"%.3f", static_cast<double>(input::mouse.totalY));
    graphics::drawText(graphics::consolasFont, number, 10.0f, s.screenRight + 320.0f * scale,
                       s.screenBottom - 150.0f * scale, 0xFFFFFFFF, 0);
}

}  // namespace

void renderDebugScene() {
    if (!graphics::immediateContext) return;
    gpu::setDepthStencilState(&graphics::depthOffState, 1);
    graphics::bindShaderProgram(graphics::colorProgram);
    if (core::debugToggles.physicsDebugView) world::drawPhysicsDebugView();
    endPhase(core::Phase::PhysicsView);
    if (!core::debugToggles.showDebugOverlay) return;
    const core::Settings& s = core::settings;
    if (core::debugToggles.debugOverlayPage == 0) {
        graphics::bindShaderProgram(graphics::colorProgram);
        drawStatisticsOverlay(s.screenRight, s.screenBottom, statisticsScale(s.screenRight, s.screenBottom));
    } else if (core::debugToggles.debugOverlayPage == 1) {
        graphics::bindShaderProgram(graphics::colorProgram);
        const float scale = inputPageScale(s.screenRight, s.screenBottom);
        drawKeyboardPage(0, -300, scale);
        drawMousePage(90, -330, scale);
        drawControllerPage(0, -300, scale);
        drawKeyboardLabels(0, -300, scale);
        drawMouseTotals(scale);
    }
    endPhase(core::Phase::Overlays);
}

void renderFrame() {
    console::drawConsole(core::frameDelta);
    endPhase(core::Phase::Console);
    if (core::settings.debug) renderDebugScene();
    core::tickTimer(core::kSlotDebugScene);
    // Arial last, so the pause title lies on top.
    graphics::flushText(graphics::consolasFont);
    flushText(graphics::arialFont);
    endPhase(core::Phase::Text);
    if (gpuTiming) gpu::endTimestamps();
    gpuTiming = false;
    const bool snapshot = snapshotPending;
    if (snapshot) graphics::keepNextPresentedFrame();
    graphics::presentFrame();
    endPhase(core::Phase::Present);
    // Captures and dumps see the frame as presented, before the bindings move on.
    if (core::presentedFrameHook) core::presentedFrameHook(core::frameNumber);
    if (snapshot) {
        snapshotPending = false;
        writeSnapshot();
    }
    input::endFrameInput();
    core::tickTimer(core::kSlotFrameEnd);
    endPhase(core::Phase::FrameEnd);
}

}  // namespace frame
