// Raw input over RegisterRawInputDevices and WM_INPUT: keyboard and mouse records. Game pads are
// XInput devices and are polled (controllers.cpp).
#include "platform/win32/window_internal.h"

#include <vector>

namespace platform {

// Turns WM_INPUT records into DeviceInput events and registers the devices that send them.
// registerRawInputDevices passes the mouse and keyboard entries to the system and then raises this
// flag, on which the window procedure stops making Key inputs out of WM_KEYDOWN and WM_KEYUP.
// After that translateRawInput reads each record and hands it to the keyboard or mouse translator,
// which ends in deliverDeviceInput. The held keys and the wheel's leftover are shared by all
// windows.
bool rawKeyboardRegistered = false;

namespace {

constexpr uint16_t kUsageMouse = 2, kUsageJoystick = 4, kUsageGamePad = 5, kUsageKeyboard = 6;

// Indexed by the sided virtual key; translateKeyboard drops 0 and everything from 0xFF up, so the
// index stays in range.
bool keyHeld[256] = {};
// Wheel travel not yet delivered, with its sign, so turning back first cancels it.
int wheelRemainder = 0;

// Raw records name the generic modifier; the scan code and the E0 prefix tell the side.
uint16_t sidedVirtualKey(const RAWKEYBOARD& k) {
    switch (k.VKey) {
    // Neither shift key carries E0, so the scan code has to decide: 0x36 is the right one.
    case VK_SHIFT: return k.MakeCode == 0x36 ? kVkRightShift : kVkLeftShift;
    case VK_CONTROL: return (k.Flags & RI_KEY_E0) ? kVkRightControl : kVkLeftControl;
    case VK_MENU: return (k.Flags & RI_KEY_E0) ? kVkRightAlt : kVkLeftAlt;
    default: return k.VKey;
    }
}

void translateKeyboard(Window* window, const RAWKEYBOARD& k) {
    const uint16_t vk = sidedVirtualKey(k);
    // 0xFF marks the extra halves of escaped sequences (Pause, Print Screen).
    if (vk == 0 || vk >= 0xFF) return;
    DeviceInput input;
    input.kind = DeviceInputKind::Key;
    input.virtualKey = vk;
    input.down = (k.Flags & RI_KEY_BREAK) == 0;
    // Raw records repeat the make of a held key: that is the system's auto-repeat.
    input.repeat = input.down && keyHeld[vk];
    // Stored after the repeat test: the other way round, every first press would count as a
    // repeat.
    keyHeld[vk] = input.down;
    deliverDeviceInput(window, input);
}

void translateMouse(Window* window, const RAWMOUSE& m) {
    DeviceInput input;
    // Absolute records hold positions, not steps, so they give no motion, but their buttons and
    // wheel are still read below.
    if ((m.usFlags & MOUSE_MOVE_ABSOLUTE) == 0 && (m.lLastX != 0 || m.lLastY != 0)) {
        input.kind = DeviceInputKind::MouseMotion;
        input.x = m.lLastX, input.y = m.lLastY;
        deliverDeviceInput(window, input);
    }
    struct ButtonFlag {
        USHORT flag;
        MouseButton button;
        bool down;
    };
    static constexpr ButtonFlag kButtons[] = {
        {RI_MOUSE_LEFT_BUTTON_DOWN, MouseButton::Left, true},
        {RI_MOUSE_LEFT_BUTTON_UP, MouseButton::Left, false},
        {RI_MOUSE_RIGHT_BUTTON_DOWN, MouseButton::Right, true},
        {RI_MOUSE_RIGHT_BUTTON_UP, MouseButton::Right, false},
        {RI_MOUSE_MIDDLE_BUTTON_DOWN, MouseButton::Middle, true},
        {RI_MOUSE_MIDDLE_BUTTON_UP, MouseButton::Middle, false},
    };
    // One record can carry several button changes, and each gets its own input.
    for (const ButtonFlag& b : kButtons) {
        if ((m.usButtonFlags & b.flag) == 0) continue;
        // Clears the x and y that a motion in the same record left behind.
        input = DeviceInput{};
        input.kind = DeviceInputKind::MouseButton;
        input.button = b.button;
        input.down = b.down;
        deliverDeviceInput(window, input);
    }
    if (m.usButtonFlags & RI_MOUSE_WHEEL) {
        // Fine-grained wheels send parts of a notch: whole notches only, the rest kept.
        wheelRemainder += static_cast<SHORT>(m.usButtonData);
        // Division rounds toward zero. With records of half a notch, the first gives 0 and keeps
        // the half, the second gives 1 and keeps nothing.
        const int notches = wheelRemainder / kWheelDelta;
        wheelRemainder -= notches * kWheelDelta;
        if (notches != 0) {
            input = DeviceInput{};
            input.kind = DeviceInputKind::MouseWheel;
            input.x = notches;
            deliverDeviceInput(window, input);
        }
    }
}

}  // namespace

void translateRawInput(Window* window, HRAWINPUT handle) {
    UINT size = 0;
    // With a null buffer the call only reports the size, and returns 0 when that works.
    if (GetRawInputData(handle, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)) != 0 || size == 0) return;
    std::vector<unsigned char> buffer(size);
    if (GetRawInputData(handle, RID_INPUT, buffer.data(), &size, sizeof(RAWINPUTHEADER)) != size) return;
    const auto* raw = reinterpret_cast<const RAWINPUT*>(buffer.data());
    if (raw->header.dwType == RIM_TYPEKEYBOARD) translateKeyboard(window, raw->data.keyboard);
    else if (raw->header.dwType == RIM_TYPEMOUSE) translateMouse(window, raw->data.mouse);
}

bool registerRawInputDevices(const RawInputDevice* devices, uint32_t count) {
    if (!checkRawInputDevices(devices, count)) return false;
    std::vector<RAWINPUTDEVICE> system;
    bool keyboard = false;
    for (uint32_t i = 0; i < count; ++i) {
        const RawInputDevice& d = devices[i];
        // Skipped entries are no failure: a list of game pads alone registers nothing and returns
        // true.
        if (d.usagePage != 1) continue;
        if (d.usage == kUsageGamePad || d.usage == kUsageJoystick) continue;  // XInput, polled
        if (d.usage != kUsageMouse && d.usage != kUsageKeyboard) continue;
        RAWINPUTDEVICE r{};
        r.usUsagePage = d.usagePage;
        r.usUsage = d.usage;
        r.dwFlags = d.flags;
        // A null target makes the records follow the keyboard focus.
        r.hwndTarget = d.target ? d.target->hwnd : nullptr;
        system.push_back(r);
        keyboard = keyboard || d.usage == kUsageKeyboard;
    }
    if (!system.empty() &&
        !RegisterRawInputDevices(system.data(), static_cast<UINT>(system.size()), sizeof(RAWINPUTDEVICE))) {
        setLastSystemError(static_cast<int32_t>(GetLastError()));
        return false;
    }
    // Raised only past the failure return, so a refused registration leaves the window messages
    // delivering keys.
    if (keyboard) rawKeyboardRegistered = true;
    return true;
}

}  // namespace platform
