// The spine of the program: start-up order, main loop, game states, shutdown.
#include "app/app.h"
#include "console/console.h"
#include "core/game_state.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/profile.h"
#include "core/settings.h"
#include "core/status.h"
#include "core/timing.h"
#include "frame/frame.h"
#include "graphics/graphics.h"
#include "input/input.h"
#include "model/model.h"
#include "world/world.h"

namespace app {

namespace {

// A failed step: the code on the log line, the step's box, and start-up ends.
bool failStartUp(const wchar_t* message) {
    core::logError(core::lastStatus);
    wchar_t text[512] = {};
    core::formatText(text, 512, L"%s", message);
    platform::showMessageBox(core::mainWindow, text, L"Error");
    return false;
}

bool runStep(Status (*step)(), const wchar_t* failureMessage) {
    core::lastStatus = step();
    return failed(core::lastStatus) ? failStartUp(failureMessage) : true;
}

// "quit" and "exit": the main loop ends after the frame in progress, as when the window closes.
bool quitCommand(const console::CommandWords&) {
    platform::postQuitMessage(0);
    return false;
}

// Key-downs reach the console's editor; the program adds its own commands to the console's.
void connectConsole() {
    input::consoleKeyDownHandler = console::onConsoleKeyDown;
    console::registerConsoleCommand(L"quit", quitCommand, L"quit", L"ends the program");
    console::registerConsoleCommand(L"exit", quitCommand, L"exit", L"ends the program");
    frame::registerFrameCommands();
}

}  // namespace

bool startUp(int showCommand) {
    core::resolveModulePaths();
    core::resetCpuHistory();
    core::openLogFile(core::makeBasePath(L"log.txt"));
    core::writeLog(core::LogPlain, true, L"---> START OF DEBUG CONSOLE <---\n");
    core::loadConfiguration();
    connectConsole();
    if (core::settings.debug) {
        if (!runStep(core::createDebugConsole, L"Debug monitor creation failed! Program will now terminate."))
            return false;
        console::devConsole.consoleEnabled = true;
        core::debugToggles = core::DebugToggles{.showDebugOverlay = true};
    }
    core::gameState = core::Booting;
    createMainWindow();
    platform::showWindow(core::mainWindow, showCommand);
    platform::installTerminationSignals(core::mainWindow);

    if (!runStep(graphics::enumerateHardware, L"Hardware enumeration failed! Program will now terminate."))
        return false;
    if (!runStep(graphics::initDirect3D, L"DirectX11 initialization failed! Program will now terminate.")) return false;
    if (!runStep(input::initInputDevices, L"HID objects registration failed! Program will now terminate."))
        return false;
    if (!runStep(graphics::loadShaders, L"Shaders initialization failed! Program will now terminate.")) return false;
    if (!runStep(graphics::loadFonts, L"Fonts initialization failed! Program will now terminate.")) return false;
    if (!runStep(graphics::loadStartingGraphics, L"Graphics initialization failed! Program will now terminate."))
        return false;
    if (core::settings.skinnedCharacter &&
        !runStep(graphics::loadSkinnedShader, L"Shaders initialization failed! Program will now terminate."))
        return false;
    // The camera starts from the starting graphics' view.
    world::seedCamera();
    if (!runStep(world::initPhysics, L"Physics initialization failed! Program will now terminate.")) return false;
    if (!runStep(model::loadStartingFiles, L"Could not load starting files! Program will now terminate.")) return false;

    platform::showCursor(false);
    platform::clipCursor(&core::settings.clipRect);

    core::gameState = core::EnteringLoop;
    core::writeLog(core::LogPlain, true, L"Entering main loop...\n");
    world::camera.cameraControlEnabled = true;
    core::gameState = core::Running;
    core::tickTimer(core::kSlotFrame);  // the first frame measures from here
    return true;
}

uint64_t runMainLoop() {
    bool running = true;
    uint64_t exitCode = 0;
    while (true) {
        ++core::frameNumber;
        core::frameMessages = core::FrameMessageFlags{};
        if (core::beforeFrameHook) core::beforeFrameHook(core::frameNumber);
        core::beginFrameProfile(core::frameNumber);
        platform::Message message;
        while (platform::peekMessage(message)) {
            core::frameMessages.messageSeen = true;
            switch (message.id) {
            case platform::kMsgQuit:
                // The exit code is the quit message's, not that of whatever followed it.
                exitCode = message.wParam;
                running = false;  // keep draining; the frame still runs
                continue;
            case platform::kMsgInput:
                core::frameMessages.rawInputSeen = true;
                input::handleInputMessage(message);
                break;
            case platform::kMsgKeyDown:
                core::frameMessages.keyDownSeen = true;
                input::handleInputMessage(message);
                break;
            default: break;
            }
            platform::translateMessage(message);
            platform::dispatchMessage(message);
        }
        frame::updateFrame();
        frame::drawWorldPass();
        frame::drawMarkerPass();
        frame::drawPauseScreen();
        frame::renderFrame();
        core::endFrameProfile();
        if (core::afterFrameHook) core::afterFrameHook(core::frameNumber);
        if (!running) return exitCode;
    }
}

void shutDown() {
    core::writeDebugConsole(L"\n");
    core::writeLog(core::LogPlain, true, L"Main loop terminated!\n");
    core::finishTrace();  // a trace cut short by the end is still written
    graphics::releaseGraphics();
    core::writeLog(core::LogPlain, true, L"Releasing files...");
    graphics::releaseFonts();
    model::releaseImporter();
    core::writeLog(core::LogSuccess, false, L" done!\n");
    core::writeLog(core::LogPlain, true, L"----> END OF DEBUG CONSOLE <----\n");
    core::closeLogFile();
    // Silent: the log has ended. Frees what the process would otherwise leave to the system.
    world::destroyPhysics();
    platform::endVideo();
}

int runProgram(int showCommand) {
    // A failed start-up is told apart from a normal end, for scripts and CI.
    if (!startUp(showCommand)) {
        world::destroyPhysics();  // built when only the steps after it failed
        return kExitStartUpFailed;
    }
    world::startScene();
    const uint64_t exitCode = runMainLoop();
    shutDown();
    return static_cast<int>(exitCode);
}

}  // namespace app
