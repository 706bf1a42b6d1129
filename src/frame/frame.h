// What one frame does on top of every subsystem: the update by game state, the three passes, the
// debug scene, the render step and presenting.
#pragma once

#include "core/profile.h"
#include "model/model.h"
#include "platform/status.h"

#include <cstdint>

namespace frame {

// Per-frame state transitions from Escape, Pause and the console key.
void updateGameState();
// Frame time, CPU sample, cursor, game state, the game state's updates, then beginFrame.
void updateFrame();
// Clear, shared bindings, text frame start, rasterizer state.
Status beginFrame();
// Every object but characters as a box coloured by kind and activation (planes not drawn), the
// player's model on the bottom of its body, the 50 x 50 ground.
void drawWorldPass();
// The reference grid, the post at the origin and the marker square on (1, 1, 1).
void drawMarkerPass();
// Paused: the free camera's anchor gizmo and the pulsing "GAME PAUSED"; ExitPending: the frame
// darkened by a quarter.
void drawPauseScreen();
// The pause title's pulse in radians, 0 to pi; 0 in every running frame.
extern double pausePhase;
// The physics debug view and the debug overlay page (Debug mode only).
void renderDebugScene();
// The tools on top, the text, Present and the end-of-frame binding advance.
void renderFrame();

// Ends a phase of the frame's profile (core::markPhase) and, while GPU time is measured (the
// statistics page shown or a trace recording), writes the phase's GPU timestamp.
void endPhase(core::Phase phase);

// Frames still to run while paused, set by the console's "step": each runs the updates of a
// running frame, with the input as it stands; the game stays paused.
extern uint32_t stepFramesLeft;
// "trace N" and "step [N]".
void registerFrameCommands();

// Set when the snapshot key is pressed: the frame's Present keeps its image for writeSnapshot.
extern bool snapshotPending;
// The presented frame as Screenshots/brimvale-YYYYMMDD-HHMMSS-mmm.png beside the executable
// (local time); logs the name, or why it was not written. The game goes on either way.
bool writeSnapshot();

// ---------------------------------------------------------------------------------------------
// [SECTION] Character drawing
// ---------------------------------------------------------------------------------------------

// Draws the model placed by sceneWorld (scaled, turned from the file's z-up to y-up) through the
// bound mesh program, then its skeleton overlay. Nothing for a model without positions. Builds
// the mesh's arrays on the first call.
void drawModel(model::Model& model);
// Joints as 4-pixel squares (blue, green at end joints; the root's only when in front of the
// camera), bones as blue screen-space lines. Draws with the colour program and rebinds the
// program that was bound before, also when the skeleton is not ready.
void drawSkeletonOverlay(const model::Model& model);

}  // namespace frame
