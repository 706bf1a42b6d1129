// The main window and its procedure: close ends the program; debug and camera keys.
#include "app/app.h"
#include "console/console.h"
#include "core/game_state.h"
#include "core/log.h"
#include "core/settings.h"
#include "world/world.h"

namespace app {

// Creates the main window from the loaded settings and answers the messages dispatched to it. A
// key-down reaches the debug keys only while the developer console is closed, so typing there does
// not trigger them. Those keys act on shared state: the game state, the camera, the world's
// objects and the debug toggles. The configuration has to be loaded before the window is created.
void createMainWindow() {
    core::writeLog(core::LogPlain, true, L"Creating main window handle...");
    platform::WindowDesc desc;
    desc.title = L"Brimvale";
    desc.x = core::settings.windowX;
    desc.y = core::settings.windowY;
    desc.width = core::settings.windowWidth;
    desc.height = core::settings.windowHeight;
    desc.borderless = core::settings.borderless;
    desc.procedure = windowProcedure;
    core::mainWindow = platform::createWindow(desc);
    writeLog(core::LogSuccess, false, L" done!\n");
}

namespace {

// F: behind the player and running, or a free camera and paused.
void toggleCamera() {
    // Whether the camera has a target is what picks the direction of the switch, not the game
    // state.
    if (!world::cameraTarget()) {
        core::gameState = core::Running;
        world::attachCamera(world::playerObject, 0.0f, 0.26f, 0.0f, false);
    } else {
        core::gameState = core::Paused;
        world::detachCamera();
    }
}

void onDebugKey(uint64_t virtualKey) {
    core::DebugToggles& t = core::debugToggles;
    switch (virtualKey) {
    case platform::kVkF: toggleCamera(); break;
    case platform::kVkR: world::resetAllObjects(); break;
    case platform::kVkF6: t.showDebugOverlay = !t.showDebugOverlay; break;
    case platform::kVkF7:
        // The pages are 0 and 1, so stepping on from 1 gives 2 and returns to 0.
        if (++t.debugOverlayPage > 1) t.debugOverlayPage = 0;
        break;
    case platform::kVkF8: t.physicsDebugView = !t.physicsDebugView; break;
    case platform::kVkOemComma:
        // With three objects, stepping back from 0 gives -1 and wraps to 2; with none the index
        // stays at -1.
        if (--t.selectedObjectIndex < 0) t.selectedObjectIndex = static_cast<int32_t>(world::worldObjectCount()) - 1;
        break;
    case platform::kVkOemPeriod: {
        // Compared as unsigned: with no objects the bound is the largest value and never wraps.
        const uint32_t last = static_cast<uint32_t>(world::worldObjectCount()) - 1u;
        // With three objects last is 2, so stepping on from 2 gives 3 and returns to 0.
        if (static_cast<uint32_t>(++t.selectedObjectIndex) > last) t.selectedObjectIndex = 0;
        break;
    }
    default: break;
    }
}

}  // namespace

intptr_t windowProcedure(platform::Window* window, uint32_t message, uint64_t wParam, int64_t lParam) {
    switch (message) {
    // The 0 becomes the program's exit code once the main loop has finished its current frame.
    case platform::kMsgDestroy: platform::postQuitMessage(0); return 0;
    case platform::kMsgKeyDown:
        if (!console::devConsole.consoleOpen) onDebugKey(wParam);
        break;
    default: break;
    }
    return platform::defaultWindowProcedure(window, message, wParam, lParam);
}

}  // namespace app
