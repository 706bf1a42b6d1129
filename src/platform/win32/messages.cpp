// The message queue: what the system's queue and the synthetic devices deliver becomes messages
// with the same ids, virtual-key codes and raw records as on every other back end.
#include "platform/win32/window_internal.h"

#include <algorithm>
#include <atomic>
#include <deque>

namespace platform {
namespace {

std::deque<Message> queue;
std::atomic<bool> terminationRequested{false};
Window* signalTarget = nullptr;

BOOL WINAPI onConsoleControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) return FALSE;
    terminationRequested = true;
    return TRUE;
}

int16_t wheelDataFromNotches(int notches) {
    const int limit = INT16_MAX / kWheelDelta;
    return static_cast<int16_t>(std::clamp(notches, -limit, limit) * kWheelDelta);
}

uint16_t mouseButtonFlag(MouseButton button, bool down) {
    switch (button) {
    case MouseButton::Left: return down ? kMouseLeftDown : kMouseLeftUp;
    case MouseButton::Right: return down ? kMouseRightDown : kMouseRightUp;
    case MouseButton::Middle: return down ? kMouseMiddleDown : kMouseMiddleUp;
    }
    return 0;
}

void postRawMouse(Window* window, uint16_t buttonFlags, int16_t buttonData, int32_t dx, int32_t dy) {
    Message m;
    m.window = window;
    m.id = kMsgInput;
    m.raw.type = RawInputType::Mouse;
    m.raw.mouse.buttonFlags = buttonFlags;
    m.raw.mouse.buttonData = buttonData;
    m.raw.mouse.lastX = dx;
    m.raw.mouse.lastY = dy;
    queue.push_back(m);
}

void postKey(Window* window, uint16_t virtualKey, bool down, bool repeat) {
    Message m;
    m.window = window;
    m.id = kMsgInput;
    m.raw.type = RawInputType::Keyboard;
    m.raw.keyboard.virtualKey = virtualKey;
    m.raw.keyboard.message = down ? kMsgKeyDown : kMsgKeyUp;
    m.raw.keyboard.flags = down ? 0 : 1;
    queue.push_back(m);
    // lParam: repeat count 1; bit 30 the key was already down; bits 30 and 31 on release.
    const int64_t lParam = 1 | (down && repeat ? (int64_t{1} << 30) : 0) | (down ? 0 : (int64_t{3} << 30));
    postMessage(window, down ? kMsgKeyDown : kMsgKeyUp, virtualKey, lParam);
}

// The gate of the controller reads is 10 ms; the follow-up record must come strictly later.
constexpr double kControllerSettleMs = 11.0;

struct ControllerSettle {
    bool pending = false;
    double lastEventMs = 0.0;
    Window* window = nullptr;
};
ControllerSettle controllerSettle;

DeviceInputListener deviceInputListener = nullptr;

std::deque<DeviceInput> syntheticInputs;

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
    if (controllerSettle.pending && processClockMs() - controllerSettle.lastEventMs >= kControllerSettleMs) {
        Window* window = controllerSettle.window;
        postControllerEvent(window);
        controllerSettle.pending = false;
    }
}

}  // namespace

void queueSyntheticInput(const DeviceInput& input) { syntheticInputs.push_back(input); }

void deliverDeviceInput(Window* window, const DeviceInput& input) {
    if (deviceInputListener) deviceInputListener(input);
    switch (input.kind) {
    case DeviceInputKind::WindowClose:
        if (window) postMessage(window, kMsgClose);
        break;
    case DeviceInputKind::Key: postKey(window, input.virtualKey, input.down, input.repeat); break;
    case DeviceInputKind::Character: postMessage(window, kMsgChar, static_cast<uint64_t>(input.character), 1); break;
    case DeviceInputKind::MouseMotion: postRawMouse(window, 0, 0, input.x, input.y); break;
    case DeviceInputKind::MouseButton: postRawMouse(window, mouseButtonFlag(input.button, input.down), 0, 0, 0); break;
    case DeviceInputKind::MouseWheel: postRawMouse(window, kMouseWheel, wheelDataFromNotches(input.x), 0, 0); break;
    }
}

void postControllerEvent(Window* window) {
    Message m;
    m.window = window;
    m.id = kMsgInput;
    m.raw.type = RawInputType::Hid;
    queue.push_back(m);
    controllerSettle = ControllerSettle{true, processClockMs(), window};
}

void postPadEvent() { postControllerEvent(firstWindow()); }

bool peekMessage(Message& out) {
    if (queue.empty()) pumpDeviceEvents();
    if (queue.empty()) return false;
    out = queue.front();
    queue.pop_front();
    return true;
}

bool takeMessageIf(uint32_t id, Message& out) {
    if (queue.empty()) pumpDeviceEvents();
    if (queue.empty() || queue.front().id != id) return false;
    out = queue.front();
    queue.pop_front();
    return true;
}

void translateMessage(const Message&) {}

intptr_t dispatchMessage(const Message& message) {
    if (!message.window || !message.window->procedure) return 0;
    return message.window->procedure(message.window, message.id, message.wParam, message.lParam);
}

void postMessage(Window* window, uint32_t id, uint64_t wParam, int64_t lParam) {
    Message m;
    m.window = window;
    m.id = id;
    m.wParam = wParam;
    m.lParam = lParam;
    queue.push_back(m);
}

void postQuitMessage(int exitCode) { postMessage(nullptr, kMsgQuit, static_cast<uint64_t>(exitCode)); }

void setDeviceInputListener(DeviceInputListener listener) { deviceInputListener = listener; }

void injectMessage(const Message& message) { queue.push_back(message); }

void clearMessageQueue() {
    queue.clear();
    controllerSettle = ControllerSettle{};
}

intptr_t defaultWindowProcedure(Window* window, uint32_t message, uint64_t, int64_t) {
    if (message == kMsgClose) destroyWindow(window);
    return 0;
}

// Windows has no SIGPIPE: a write to a closed pipe already fails with an error.
void ignoreBrokenPipes() {}

void installTerminationSignals(Window* mainWindow) {
    signalTarget = mainWindow;
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

}  // namespace platform
