// Synthetic device events: queued beside the system's input and delivered like it at the next pump.
#include "platform/win32/window_internal.h"

namespace platform {
namespace {

// Queuing reports success at once; the event takes effect only when pumpDeviceEvents drains the
// queue.
bool queue(const DeviceInput& input) {
    queueSyntheticInput(input);
    return true;
}

}  // namespace

bool hasPhysicalKey(uint16_t virtualKey) {
    // The generic modifiers stand for either side; mouse buttons are no keys.
    if (virtualKey == 0 || virtualKey > 0xFE || (virtualKey >= VK_SHIFT && virtualKey <= VK_MENU)) return false;
    // Codes 1 to 6 are mouse buttons except 3, VK_CANCEL, which a keyboard can produce.
    if (virtualKey <= VK_XBUTTON2 && virtualKey != VK_CANCEL) return false;
    return MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC_EX) != 0;
}

// Returns false and queues nothing for a code that hasPhysicalKey refuses. A release is never
// marked as a repeat.
bool injectKey(uint16_t virtualKey, bool down, bool repeat) {
    if (!hasPhysicalKey(virtualKey)) return false;
    DeviceInput input;
    input.kind = DeviceInputKind::Key;
    input.virtualKey = virtualKey;
    input.down = down;
    input.repeat = down && repeat;
    return queue(input);
}

// One record per wide unit, so a character outside the basic plane arrives as two surrogate
// records. Empty text queues nothing and still succeeds.
bool injectText(const std::wstring& text) {
    DeviceInput input;
    input.kind = DeviceInputKind::Character;
    for (wchar_t c : text) {
        input.character = c;
        queue(input);
    }
    return true;
}

bool injectMouseMotion(int dx, int dy) {
    DeviceInput input;
    input.kind = DeviceInputKind::MouseMotion;
    input.x = dx, input.y = dy;
    return queue(input);
}

bool injectMouseButton(MouseButton button, bool down) {
    DeviceInput input;
    input.kind = DeviceInputKind::MouseButton;
    input.button = button;
    input.down = down;
    return queue(input);
}

bool injectMouseWheel(int notches) {
    DeviceInput input;
    input.kind = DeviceInputKind::MouseWheel;
    // The notch count travels in x; deliverDeviceInput turns it into wheel data.
    input.x = notches;
    return queue(input);
}

bool injectWindowClose() {
    DeviceInput input;
    input.kind = DeviceInputKind::WindowClose;
    return queue(input);
}

}  // namespace platform
