// Message boxes: MessageBoxW on a desktop, a line on standard error when headless or suppressed.
#include "platform/win32/window_internal.h"

namespace platform {
namespace {

bool suppressed = false;
std::vector<std::wstring> shown;

}  // namespace

int showMessageBox(Window* owner, const std::wstring& text, const std::wstring& caption) {
    shown.push_back(text);
    if (suppressed || isHeadless()) {
        printError(L"[" + caption + L"] " + text);
        return kMessageBoxOk;
    }
    HWND parent = owner && !owner->destroyed ? owner->hwnd : nullptr;
    if (MessageBoxW(parent, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR) == 0)
        printError(L"[" + caption + L"] " + text);
    return kMessageBoxOk;
}

void setMessageBoxesSuppressed(bool on) { suppressed = on; }

const std::vector<std::wstring>& shownMessageBoxes() { return shown; }

}  // namespace platform
