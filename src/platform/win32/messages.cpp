// The Win32 back end's side of the message queue: what the system's queue and the synthetic
// devices deliver becomes messages with the same ids, virtual-key codes and raw records as on
// every other back end.
#include "platform/win32/window_internal.h"

#include <atomic>
#include <deque>

namespace platform {
namespace {

std::atomic<bool> terminationRequested{false};
Window* signalTarget = nullptr;

BOOL WINAPI onConsoleControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) return FALSE;
    terminationRequested = true;
    return TRUE;
}

std::deque<DeviceInput> syntheticInputs;

}  // namespace

void pumpDeviceEvents() {
    if (terminationRequested.exchange(false) && signalTarget && !signalTarget->destroyed)
        postMessage(signalTarget, kMsgClose);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    while (!syntheticInputs.empty()) {
        const DeviceInput input = syntheticInputs.front();
        syntheticInputs.pop_front();
        deliverDeviceInput(firstWindow(), input);
    }
    pollControllers();
    postSettledControllerEvent();
}

void queueSyntheticInput(const DeviceInput& input) { syntheticInputs.push_back(input); }

// Windows has no SIGPIPE: a write to a closed pipe already fails with an error.
void ignoreBrokenPipes() {}

void installTerminationSignals(Window* mainWindow) {
    signalTarget = mainWindow;
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

}  // namespace platform
