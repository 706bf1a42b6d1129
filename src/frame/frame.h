// What one frame does on top of every subsystem: the update by game state, the three passes, the
// debug scene, the render step and presenting.
#pragma once

#include "platform/status.h"

namespace frame {

// Per-frame state transitions from Escape, Pause and the console key.
void updateGameState();
// Frame time, CPU sample, cursor, game state, the game state's updates, then beginFrame.
void updateFrame();
// Clear, shared bindings, text frame start, rasterizer state.
Status beginFrame();
void drawWorldPass();
void drawMarkerPass();
void drawPauseScreen();
// The physics debug view and the debug overlay page (Debug mode only).
void renderDebugScene();
// The tools on top, the text, Present and the end-of-frame binding advance.
void renderFrame();

}  // namespace frame
