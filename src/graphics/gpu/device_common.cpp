// What the device does alike on every back end: held-back draws and the switch to full screen,
// which the window makes (the swap chain keeps the back buffer's size either way).
#include "graphics/gpu/deferred_draws.h"
#include "graphics/gpu/gpu.h"
#include "platform/platform.h"

namespace gpu {

void (*deferredDraws)() = nullptr;
void deferDraws(void (*issue)()) { deferredDraws = issue; }
void issueHeldDraws() { issueDeferredDraws(); }

uint64_t nextBufferSerial() {
    static uint64_t made = 0;
    return ++made;
}

Status setFullscreenState(bool fullscreen) {
    if (!swapChain.created) return kStatusInvalidCall;
    if (fullscreen == swapChain.fullscreen) return kStatusOk;
    if (!platform::setFullscreen(swapChain.desc.outputWindow, fullscreen)) return kStatusUnsupported;
    swapChain.fullscreen = fullscreen;
    return kStatusOk;
}

}  // namespace gpu
