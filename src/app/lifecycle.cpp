// The spine of the program: start-up order, main loop, game states, shutdown.
#include "app/app.h"
#include "console/console.h"
#include "graphics/graphics.h"
#include "input/input.h"
#include "model/model.h"
#include "world/world.h"

namespace app {

int32_t gameState = Booting;
Status lastStatus = kStatusOk;
FrameMessageFlags frameMessages;
DebugToggles debugToggles;
std::wstring baseFolder;
uint64_t frameNumber = 0;
FrameHook beforeFrameHook = nullptr;
FrameHook presentedFrameHook = nullptr;
FrameHook afterFrameHook = nullptr;

void resolveModulePaths() { baseFolder = platform::removeFileSpec(platform::modulePath()); }

std::wstring makeBasePath(const std::wstring& name) {
    std::wstring path = baseFolder;
    while (!path.empty() && path.back() == platform::kPathSeparator) path.pop_back();
    size_t skip = 0;
    while (skip < name.size() && name[skip] == platform::kPathSeparator) ++skip;
    return path + platform::kPathSeparator + name.substr(skip);
}

namespace {

// A failed step: the code on the log line, the step's box, and start-up ends.
bool failStartUp(const wchar_t* message) {
    logError(lastStatus);
    wchar_t text[512] = {};
    formatText(text, 512, L"%s", message);
    platform::showMessageBox(mainWindow, text, L"Error");
    return false;
}

bool runStep(Status (*step)(), const wchar_t* failureMessage) {
    lastStatus = step();
    return failed(lastStatus) ? failStartUp(failureMessage) : true;
}

}  // namespace

bool startUp(int showCommand) {
    resolveModulePaths();
    resetCpuHistory();
    openLogFile(makeBasePath(L"log.txt"));
    writeLog(LogPlain, true, L"---> START OF DEBUG CONSOLE <---\n");
    loadConfiguration();
    if (settings.debug) {
        if (!runStep(createDebugConsole, L"Debug monitor creation failed! Program will now terminate.")) return false;
        console::devConsole.consoleEnabled = true;
        debugToggles = DebugToggles{.showDebugOverlay = true};
    }
    gameState = Booting;
    createMainWindow();
    platform::showWindow(mainWindow, showCommand);
    platform::installTerminationSignals(mainWindow);

    if (!runStep(graphics::enumerateHardware, L"Hardware enumeration failed! Program will now terminate.")) return false;
    if (!runStep(graphics::initDirect3D, L"DirectX11 initialization failed! Program will now terminate.")) return false;
    if (!runStep(input::initInputDevices, L"HID objects registration failed! Program will now terminate.")) return false;
    if (!runStep(graphics::loadShaders, L"Shaders initialization failed! Program will now terminate.")) return false;
    if (!runStep(graphics::loadFonts, L"Fonts initialization failed! Program will now terminate.")) return false;
    if (!runStep(graphics::loadStartingGraphics, L"Graphics initialization failed! Program will now terminate."))
        return false;
    if (!runStep(world::initPhysics, L"Physics initialization failed! Program will now terminate.")) return false;
    if (!runStep(model::loadStartingFiles, L"Could not load starting files! Program will now terminate."))
        return false;

    platform::showCursor(false);
    platform::clipCursor(&settings.clipRect);

    gameState = EnteringLoop;
    writeLog(LogPlain, true, L"Entering main loop...\n");
    world::camera.cameraControlEnabled = true;
    gameState = Running;
    tickTimer(0);
    return true;
}

uint64_t runMainLoop() {
    bool running = true;
    uint64_t exitCode = 0;
    while (true) {
        ++frameNumber;
        frameMessages = FrameMessageFlags{};
        if (beforeFrameHook) beforeFrameHook(frameNumber);
        platform::Message message;
        while (platform::peekMessage(message)) {
            frameMessages.messageSeen = true;
            switch (message.id) {
            case platform::kMsgQuit:
                // The exit code is the quit message's, not that of whatever followed it.
                exitCode = message.wParam;
                running = false;  // keep draining; the frame still runs
                continue;
            case platform::kMsgInput:
                frameMessages.rawInputSeen = true;
                input::handleInputMessage(message);
                break;
            case platform::kMsgKeyDown:
                frameMessages.keyDownSeen = true;
                input::handleInputMessage(message);
                break;
            default: break;
            }
            platform::translateMessage(message);
            platform::dispatchMessage(message);
        }
        graphics::updateFrame();
        graphics::drawWorldPass();
        graphics::drawMarkerPass();
        graphics::drawPauseScreen();
        graphics::renderFrame();
        if (afterFrameHook) afterFrameHook(frameNumber);
        if (!running) return exitCode;
    }
}

void updateGameState() {
    const input::InputBinding* slots = input::keyboard.slots;
    const bool escape = input::isPressed(slots[input::kSlotEscape]);
    const bool pause = input::isPressed(slots[input::kSlotPause]);
    const bool consoleOpen = console::devConsole.consoleOpen;
    if (!consoleOpen) {
        switch (gameState) {
        case Running:
        case Paused:
            if (escape) {
                if (settings.debug) platform::postQuitMessage(0);
                else gameState = ExitPending;
            } else if (pause) {
                gameState = gameState == Running ? Paused : Running;
            }
            break;
        case ExitPending:
            if (escape) platform::postQuitMessage(0);
            break;
        default: break;
        }
    }
    if (console::devConsole.consoleEnabled && input::isPressed(slots[input::kSlotDevConsole]))
        console::devConsole.consoleOpen = !console::devConsole.consoleOpen;
}

void shutDown() {
    writeDebugConsole(L"\n");
    writeLog(LogPlain, true, L"Main loop terminated!\n");
    graphics::releaseGraphics();
    writeLog(LogPlain, true, L"Releasing files...");
    graphics::releaseFonts();
    model::releaseImporter();
    writeLog(LogSuccess, false, L" done!\n");
    writeLog(LogPlain, true, L"----> END OF DEBUG CONSOLE <----\n");
    closeLogFile();
}

int runProgram(int showCommand) {
    if (!startUp(showCommand)) return 0;
    world::startScene();
    const uint64_t exitCode = runMainLoop();
    shutDown();
    return static_cast<int>(exitCode);
}

}  // namespace app
