// The window over Win32: class "WindowClass", creation, visibility, focus, full-screen, cursor.
#include "platform/win32/native_window.h"
#include "platform/win32/window_internal.h"

#include <cstdlib>
#include <memory>

namespace platform {
namespace {

constexpr wchar_t kClassName[] = L"WindowClass";

struct Windows {
    bool classRegistered = false;
    std::vector<std::unique_ptr<Window>> all;  // kept until the process ends
};
Windows windows;

// What the system sends the window itself; everything else goes through the message queue.
LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = findWindow(hwnd);
    if (!window) return DefWindowProcW(hwnd, message, wParam, lParam);
    DeviceInput input;
    switch (message) {
    case WM_CLOSE:
        input.kind = DeviceInputKind::WindowClose;
        deliverDeviceInput(window, input);
        return 0;
    case WM_INPUT:
        translateRawInput(window, reinterpret_cast<HRAWINPUT>(lParam));
        break;  // DefWindowProc cleans the record up
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
        // The raw keyboard records carry the keys once registered; before that, these do.
        if (!rawKeyboardRegistered) {
            input.kind = DeviceInputKind::Key;
            input.virtualKey = static_cast<uint16_t>(wParam);
            input.down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
            input.repeat = input.down && (lParam & (LPARAM{1} << 30)) != 0;
            deliverDeviceInput(window, input);
        }
        if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) break;
        return 0;
    case WM_CHAR:
        // Control characters come as keys.
        if (wParam >= 0x20 && wParam != 0x7F) {
            input.kind = DeviceInputKind::Character;
            input.character = static_cast<wchar_t>(wParam);
            deliverDeviceInput(window, input);
        }
        return 0;
    default: break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool registerClass() {
    if (windows.classRegistered) return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    wc.lpfnWndProc = windowProcedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.lpszClassName = kClassName;
    if (!RegisterClassExW(&wc)) {
        printError(L"Window class registration failed: error " + std::to_wstring(GetLastError()));
        return false;
    }
    windows.classRegistered = true;
    return true;
}

}  // namespace

HWND nativeWindow(const Window* window) { return window ? window->hwnd : nullptr; }

Window* findWindow(HWND hwnd) {
    if (!hwnd) return nullptr;  // windows that endVideo closed have none
    for (auto& w : windows.all)
        if (w->hwnd == hwnd) return w.get();
    return nullptr;
}

Window* firstWindow() { return windows.all.empty() ? nullptr : windows.all.front().get(); }

WindowProcedure procedureOf(const Window* window) { return window ? window->procedure : nullptr; }

bool isHeadless() {
    // The tests' and CI's switch, as the offscreen video driver is on Linux.
    const char* headless = std::getenv("BRIMVALE_HEADLESS");
    return headless && *headless && *headless != '0';
}

void preferHeadlessVideo() {
    if (!std::getenv("BRIMVALE_HEADLESS")) _putenv_s("BRIMVALE_HEADLESS", "1");
}

Size desktopSize() {
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    if (width <= 0 || height <= 0) return {1280, 720};
    return {width, height};
}

Window* createWindow(const WindowDesc& desc) {
    if (!registerClass()) return nullptr;
    const DWORD style = desc.borderless ? WS_POPUP : WS_OVERLAPPEDWINDOW;
    auto window = std::make_unique<Window>();
    window->procedure = desc.procedure;
    // Registered first: the procedure already receives messages during creation.
    windows.all.push_back(std::move(window));
    Window* w = windows.all.back().get();
    w->hwnd = CreateWindowExW(0, kClassName, desc.title.c_str(), style, desc.x, desc.y, desc.width > 0 ? desc.width : 1,
                              desc.height > 0 ? desc.height : 1, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!w->hwnd) {
        printError(L"Window creation failed: error " + std::to_wstring(GetLastError()));
        windows.all.pop_back();
        return nullptr;
    }
    return w;
}

void showWindow(Window* window, int showCommand) {
    // Headless windows stay hidden: the device still draws into their swap chains.
    if (!window || window->destroyed || isHeadless()) return;
    ShowWindow(window->hwnd, showCommand == 0 ? SW_HIDE : SW_SHOW);
    if (showCommand != 0) SetForegroundWindow(window->hwnd);
}

void destroyWindow(Window* window) {
    if (!window || window->destroyed) return;
    window->destroyed = true;
    if (window->procedure) window->procedure(window, kMsgDestroy, 0, 0);
    ShowWindow(window->hwnd, SW_HIDE);
}

bool isWindowDestroyed(const Window* window) { return !window || window->destroyed; }

// Windows has no video driver to unload: the windows go, and a later createWindow works as before.
void endVideo() {
    for (auto& window : windows.all) {
        if (!window->hwnd) continue;
        window->destroyed = true;
        DestroyWindow(window->hwnd);
        window->hwnd = nullptr;
    }
}

std::vector<DisplayMode> displayModes() {
    std::vector<DisplayMode> modes;
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    // A null device is the primary display. The system lists each size and rate once per colour
    // depth: only the desktop's depth counts, as SDL lists them.
    if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return modes;
    const DWORD depth = mode.dmBitsPerPel;
    for (DWORD i = 0; EnumDisplaySettingsW(nullptr, i, &mode); ++i) {
        if (mode.dmBitsPerPel != depth) continue;
        DisplayMode out;
        out.width = static_cast<int>(mode.dmPelsWidth);
        out.height = static_cast<int>(mode.dmPelsHeight);
        // 0 and 1 stand for the hardware's default rate.
        if (mode.dmDisplayFrequency > 1) {
            out.refreshNumerator = mode.dmDisplayFrequency;
            out.refreshDenominator = 1;
        }
        modes.push_back(out);
    }
    return modes;
}

Window* focusedWindow() {
    if (Window* w = findWindow(GetFocus())) return w;
    // Headless runs have no one to give the focus: the only window is the active one.
    if (isHeadless()) {
        Window* main = firstWindow();
        return main && !main->destroyed ? main : nullptr;
    }
    return nullptr;
}

Size clientSize(const Window* window) {
    RECT r{};
    if (!window || !window->hwnd || !GetClientRect(window->hwnd, &r)) return {};
    return {r.right - r.left, r.bottom - r.top};
}

bool setFullscreen(Window* window, bool on) {
    if (!window || !window->hwnd || window->destroyed) return false;
    if (on == window->fullscreen) return true;
    if (on) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (!GetMonitorInfoW(MonitorFromWindow(window->hwnd, MONITOR_DEFAULTTONEAREST), &monitor)) return false;
        window->savedStyle = GetWindowLongPtrW(window->hwnd, GWL_STYLE);
        GetWindowRect(window->hwnd, &window->savedRect);
        SetWindowLongPtrW(window->hwnd, GWL_STYLE, (window->savedStyle & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
        const RECT& m = monitor.rcMonitor;
        if (!SetWindowPos(window->hwnd, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
                          SWP_FRAMECHANGED | SWP_NOOWNERZORDER))
            return false;
    } else {
        SetWindowLongPtrW(window->hwnd, GWL_STYLE, window->savedStyle);
        const RECT& r = window->savedRect;
        if (!SetWindowPos(window->hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                          SWP_FRAMECHANGED | SWP_NOOWNERZORDER | SWP_NOZORDER))
            return false;
    }
    window->fullscreen = on;
    return true;
}

void showCursor(bool show) {
    // ShowCursor counts; bring the count to exactly shown (0) or hidden (-1).
    int count = ShowCursor(show ? TRUE : FALSE);
    while (show ? count < 0 : count >= 0) count = ShowCursor(show ? TRUE : FALSE);
}

void clipCursor(const Rect* rect) {
    if (!rect) {
        ClipCursor(nullptr);
        return;
    }
    const RECT r{rect->left, rect->top, rect->right, rect->bottom};
    ClipCursor(&r);
}

}  // namespace platform
