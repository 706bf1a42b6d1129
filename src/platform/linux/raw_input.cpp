// Raw input registration over SDL: keyboard records and text, relative mouse motion, game pads.
#include "platform/linux/window_internal.h"

#include <SDL.h>

namespace platform {
namespace {

constexpr uint16_t kUsageMouse = 2, kUsageJoystick = 4, kUsageGamePad = 5, kUsageKeyboard = 6;

}  // namespace

bool registerRawInputDevices(const RawInputDevice* devices, uint32_t count) {
    if (!checkRawInputDevices(devices, count)) return false;
    const bool video = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    for (uint32_t i = 0; i < count; ++i) {
        const RawInputDevice& d = devices[i];
        if (d.usagePage != 1) continue;
        switch (d.usage) {
        case kUsageKeyboard:
            if (video) SDL_StartTextInput();
            break;
        case kUsageMouse:
            // Relative motion is what raw mouse records carry. Drivers without it (offscreen)
            // still report motion deltas, so a refusal is not an error.
            if (video) SDL_SetRelativeMouseMode(SDL_TRUE);
            break;
        case kUsageGamePad:
        case kUsageJoystick: openGameControllers(); break;
        default: break;
        }
    }
    return true;
}

}  // namespace platform
