// The message queue and what every back end posts into it the same way: device input as raw
// records with Windows' layout and key and character messages, the controllers' follow-up record,
// message boxes kept for tests.
#include "platform/message_queue.h"

#include "platform/backend.h"

#include <algorithm>
#include <deque>

namespace platform {
namespace {

// Keeps one first-in, first-out queue of messages with the small state around it. Posting calls
// append at the back; peekMessage and takeMessageIf remove from the front and ask the back end to
// pump only once the queue is empty, so waiting messages go out before new device events are
// looked at. A controller event also arms controllerSettle, which a later
// postSettledControllerEvent turns into one more record. Nothing here locks, so the queue must
// stay on one thread; only lastError is separate for each thread.
std::deque<Message> queue;

// The gate of the controller reads is 10 ms; the follow-up record must come strictly later.
constexpr double kControllerSettleMs = 11.0;

// The follow-up owed after controller events. Each new event overwrites the time and window, so
// events at 0, 4 and 8 ms leave a single follow-up, due from 19 ms on.
struct ControllerSettle {
    bool pending = false;
    double lastEventMs = 0.0;
    Window* window = nullptr;
};
ControllerSettle controllerSettle;

DeviceInputListener deviceInputListener = nullptr;

struct MessageBoxes {
    bool suppressed = false;
    std::vector<std::wstring> shown;
};
MessageBoxes messageBoxes;

thread_local int32_t lastError = 0;

// A raw mouse record (motion, a button flag or wheel data).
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

// A key as its raw keyboard record followed by kMsgKeyDown or kMsgKeyUp with Windows' lParam.
void postKeyRecord(Window* window, uint16_t virtualKey, bool down, bool repeat) {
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
    // A first press carries lParam 1, an auto-repeat 0x40000001 and a release 0xC0000001; the
    // 64-bit arithmetic keeps bit 31 from becoming a sign.
    postMessage(window, down ? kMsgKeyDown : kMsgKeyUp, virtualKey, lParam);
}

// Wheel data of whole notches, clamped to what 16 bits hold.
int16_t wheelDataFromNotches(int notches) {
    // 32767 / 120 is 273, and 273 notches give 32760, the largest multiple that fits. Clamping
    // before the multiplication turns 300 notches into 32760 instead of a wrapped negative value.
    const int limit = INT16_MAX / kWheelDelta;
    return static_cast<int16_t>(std::clamp(notches, -limit, limit) * kWheelDelta);
}

// The raw mouse flag of a button going down or up.
uint16_t mouseButtonFlag(MouseButton button, bool down) {
    switch (button) {
    case MouseButton::Left: return down ? kMouseLeftDown : kMouseLeftUp;
    case MouseButton::Right: return down ? kMouseRightDown : kMouseRightUp;
    case MouseButton::Middle: return down ? kMouseMiddleDown : kMouseMiddleUp;
    }
    return 0;
}

}  // namespace

void setDeviceInputListener(DeviceInputListener listener) { deviceInputListener = listener; }

void deliverDeviceInput(Window* window, const DeviceInput& input) {
    if (deviceInputListener) deviceInputListener(input);
    switch (input.kind) {
    case DeviceInputKind::WindowClose:
        if (window) postMessage(window, kMsgClose);
        break;
    case DeviceInputKind::Key: postKeyRecord(window, input.virtualKey, input.down, input.repeat); break;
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

void postSettledControllerEvent() {
    if (!controllerSettle.pending || processClockMs() - controllerSettle.lastEventMs < kControllerSettleMs) return;
    Window* window = controllerSettle.window;
    postControllerEvent(window);
    // postControllerEvent has just armed the timer again, so pending is cleared after the call;
    // cleared before it, each follow-up would cause another one 11 ms later.
    controllerSettle.pending = false;
}

bool peekMessage(Message& out) {
    if (queue.empty()) pumpDeviceEvents();
    if (queue.empty()) return false;
    out = queue.front();
    queue.pop_front();
    return true;
}

bool takeMessageIf(uint32_t id, Message& out) {
    if (queue.empty()) pumpDeviceEvents();
    // Only the front is examined: a wanted message behind one with another id is not taken, which
    // preserves the order.
    if (queue.empty() || queue.front().id != id) return false;
    out = queue.front();
    queue.pop_front();
    return true;
}

void translateMessage(const Message&) {}

intptr_t dispatchMessage(const Message& message) {
    const WindowProcedure procedure = procedureOf(message.window);
    return procedure ? procedure(message.window, message.id, message.wParam, message.lParam) : 0;
}

void postMessage(Window* window, uint32_t id, uint64_t wParam, int64_t lParam) {
    Message m;
    m.window = window;
    m.id = id;
    m.wParam = wParam;
    m.lParam = lParam;
    queue.push_back(m);
}

// With a null window, dispatchMessage calls no procedure, so the message loop itself has to
// recognise kMsgQuit.
void postQuitMessage(int exitCode) { postMessage(nullptr, kMsgQuit, static_cast<uint64_t>(exitCode)); }

void injectMessage(const Message& message) { queue.push_back(message); }

void clearMessageQueue() {
    queue.clear();
    // A follow-up armed earlier would otherwise put a record into the emptied queue.
    controllerSettle = ControllerSettle{};
}

intptr_t defaultWindowProcedure(Window* window, uint32_t message, uint64_t, int64_t) {
    if (message == kMsgClose) destroyWindow(window);
    return 0;
}

bool recordMessageBox(const std::wstring& text, const std::wstring& caption) {
    // Recorded before the decision, so dialogs that the caller goes on to show are listed too.
    messageBoxes.shown.push_back(text);
    if (!messageBoxes.suppressed && !isHeadless()) return false;
    printError(L"[" + caption + L"] " + text);
    return true;
}

void setMessageBoxesSuppressed(bool suppressed) { messageBoxes.suppressed = suppressed; }

const std::vector<std::wstring>& shownMessageBoxes() { return messageBoxes.shown; }

int32_t lastSystemError() { return lastError; }

void setLastSystemError(int32_t error) { lastError = error; }

bool checkRawInputDevices(const RawInputDevice* devices, uint32_t count) {
    if (!devices || count == 0) {
        lastError = kErrorInvalidParameter;
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // A null target passes, since it stands for the focused window.
        if (devices[i].target && isWindowDestroyed(devices[i].target)) {
            lastError = kErrorInvalidWindowHandle;
            return false;
        }
    }
    return true;
}

}  // namespace platform
