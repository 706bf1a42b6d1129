// Message boxes: a real dialog on a desktop, a line on standard error otherwise.
#include "platform/linux/window_internal.h"

#include <SDL.h>

namespace platform {

int showMessageBox(Window* owner, const std::wstring& text, const std::wstring& caption) {
    if (recordMessageBox(text, caption)) return kMessageBoxOk;
    SDL_Window* parent = owner && !owner->destroyed ? owner->sdl : nullptr;
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, toUtf8(caption).c_str(), toUtf8(text).c_str(), parent) != 0)
        printError(L"[" + caption + L"] " + text);
    return kMessageBoxOk;
}

}  // namespace platform
