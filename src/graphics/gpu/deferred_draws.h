// Draws a layer above holds back to issue as one (see deferDraws in gpu.h), shared by the back
// ends: every call of the layer that reaches the state or the driver issues them first.
#pragma once

namespace gpu {

extern void (*deferredDraws)();
inline void issueDeferredDraws() {
    if (!deferredDraws) return;
    void (*issue)() = deferredDraws;
    deferredDraws = nullptr;  // its own calls must not come back here
    issue();
}

}  // namespace gpu
