// The frame driver: per-frame update and render.
#include "app/app.h"
#include "graphics/graphics.h"
#include "input/input.h"

namespace graphics {

void updateFrame() {
    app::tickTimer(0);
    app::frameDelta = app::frameTimer.elapsed[0];
    app::sampleCpuUsage();
    app::updateGameState();
}

void renderFrame() {
    if (app::presentedFrameHook) app::presentedFrameHook(app::frameNumber);
    app::tickTimer(32);
    input::endFrameInput();
}

}  // namespace graphics
