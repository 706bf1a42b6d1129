// The main window and its procedure: close ends the program; debug and camera keys.
#include "app/app.h"
#include "console/console.h"
#include "world/world.h"

namespace app {

platform::Window* mainWindow = nullptr;

void createMainWindow() {
    writeLog(LogPlain, true, L"Creating main window handle...");
    platform::WindowDesc desc;
    desc.title = L"Brimvale";
    desc.x = settings.windowX;
    desc.y = settings.windowY;
    desc.width = settings.windowWidth;
    desc.height = settings.windowHeight;
    desc.borderless = settings.borderless;
    desc.procedure = windowProcedure;
    mainWindow = platform::createWindow(desc);
    writeLog(LogSuccess, false, L" done!\n");
}

namespace {

// F: behind the player and running, or a free camera and paused.
void toggleCamera() {
    if (!world::cameraTarget()) {
        gameState = Running;
        world::attachCamera(world::playerObject, 0.0f, 0.26f, 0.0f, false);
    } else {
        gameState = Paused;
        world::detachCamera();
    }
}

void onDebugKey(uint64_t virtualKey) {
    DebugToggles& t = debugToggles;
    switch (virtualKey) {
    case 0x46: toggleCamera(); break;
    case 0x52: world::resetAllObjects(); break;
    case 0x75: t.showDebugOverlay = !t.showDebugOverlay; break;
    case 0x76:
        if (++t.debugOverlayPage > 1) t.debugOverlayPage = 0;
        break;
    case 0x77: t.physicsDebugView = !t.physicsDebugView; break;
    case 0xBC:
        if (--t.selectedObjectIndex < 0) t.selectedObjectIndex = static_cast<int32_t>(world::worldObjectCount()) - 1;
        break;
    case 0xBE: {
        // Compared as unsigned: with no objects the bound is the largest value and never wraps.
        const uint32_t last = static_cast<uint32_t>(world::worldObjectCount()) - 1u;
        if (static_cast<uint32_t>(++t.selectedObjectIndex) > last) t.selectedObjectIndex = 0;
        break;
    }
    default: break;
    }
}

}  // namespace

intptr_t windowProcedure(platform::Window* window, uint32_t message, uint64_t wParam, int64_t lParam) {
    switch (message) {
    case platform::kMsgDestroy:
        platform::postQuitMessage(0);
        return 0;
    case platform::kMsgKeyDown:
        if (!console::devConsole.consoleOpen) onDebugKey(wParam);
        break;
    default: break;
    }
    return platform::defaultWindowProcedure(window, message, wParam, lParam);
}

}  // namespace app
