// Message boxes: MessageBoxW on a desktop, a line on standard error when headless or suppressed.
#include "platform/win32/window_internal.h"

namespace platform {

int showMessageBox(Window* owner, const std::wstring& text, const std::wstring& caption) {
    if (recordMessageBox(text, caption)) return kMessageBoxOk;
    HWND parent = owner && !owner->destroyed ? owner->hwnd : nullptr;
    if (MessageBoxW(parent, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR) == 0)
        printError(L"[" + caption + L"] " + text);
    return kMessageBoxOk;
}

}  // namespace platform
