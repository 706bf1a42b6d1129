// Graphics: hardware enumeration, the device and its fixed states, shader programs, buffers and
// primitives, text, matrices, the frame driver, passes and overlays.
#pragma once

#include "platform/status.h"

#include <cstdint>
#include <vector>

namespace graphics {

// Start-up steps; each returns its status (negative: failed and already reported).
Status enumerateHardware();
Status initDirect3D();
Status loadShaders();
Status loadFonts();
Status loadStartingGraphics();

// Shutdown: "Cleaning D3D11..." once the device exists; releases the device objects.
void releaseGraphics();
// Releases the font factory (part of releasing files at shutdown).
void releaseFonts();

// The frame: update, the three passes, then render and present.
void updateFrame();
void drawWorldPass();
void drawMarkerPass();
void drawPauseScreen();
void renderFrame();

// The image the last Present showed, as 8-bit RGBA rows from the top. False when there is none.
bool readPresentedFrame(std::vector<uint8_t>& rgba, int& width, int& height);
// Draw calls issued since the frame began.
uint32_t drawCallsThisFrame();

}  // namespace graphics
