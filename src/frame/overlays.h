// The debug overlay pages drawn on top of a Debug-mode frame: page 0 the statistics panel (frame
// rate, frame-time and CPU graphs, memory, what the message pump saw), page 1 the input pictures
// (keyboard, mouse, controller) with every bound key in the colour of its binding's state.
// Both draw with colorProgram bound and the depth test off, and read their figures as they stand
// when the frame is drawn.
#pragma once

#include "graphics/graphics.h"
#include "input/input.h"
#include "platform/platform.h"

#include <cstdint>

namespace frame {

// ---------------------------------------------------------------------------------------------
// [SECTION] Statistics panel
// ---------------------------------------------------------------------------------------------

// The process's memory as last read; a failed read keeps the previous figures.
extern platform::ProcessMemory processMemory;

using ProcessMemoryQuery = bool (*)(platform::ProcessMemory& out);
// Reads the process's memory into processMemory, unless the query fails.
void refreshProcessMemory(ProcessMemoryQuery query = platform::processMemory);

// The panel in the bottom-right corner, 260 pixels wide, with the timings column to its left:
// the anchor (ax, ay) is that corner in the centred, y-down coordinates of the screen primitives
// (screenRight, screenBottom), so half the back buffer's size. Offsets and sizes are multiplied
// by scale (the frame driver gives statisticsScale).
void drawStatisticsOverlay(float ax, float ay, float scale = 1.0f);
// The panel's size factor for that anchor: 1 at 1280 x 720 and above, down to 0.4 for small
// back buffers (320 x 180), so that the scene stays in view.
float statisticsScale(float ax, float ay);

// ---------------------------------------------------------------------------------------------
// [SECTION] Input pages
// ---------------------------------------------------------------------------------------------

// Page units: one unit is this many pixels; page units grow upward from the page origin.
constexpr float kPageScale = 2200.0f;

// Inactive and unknown states dark grey, Up white, Pressed green, Held blue, Released red.
graphics::Color bindingStateColour(const input::InputBinding& binding);
// Parts that stand for no binding.
constexpr graphics::Color kUnboundColour{0.4f, 0.4f, 0.4f, 1.0f};

// The shared shape of every picture: a unit key quad (indices 0-5) rising from y = 0 to 1 and
// centred on x = 0, and the controller body (indices 6-23). White, z = 0.
struct ShapeMesh {
    graphics::ColorVertex vertices[12];
    uint32_t indices[24];
};
extern const ShapeMesh shapeMesh;

// Each page draws at the page origin (px, py), given in the y-down pixels of the screen
// primitives, and overwrites sceneWorld. scale shrinks the page and its origin about the screen
// centre (the frame driver gives inputPageScale).
// 86 keys; W, E, A, S, D, left Shift and Space show the forward, action, left, backward, right,
// sprint and jump bindings wherever those are configured.
void drawKeyboardPage(float px, float py, float scale = 1.0f);
// The keys' names on the keyboard page's keys (consolasFont).
void drawKeyboardLabels(float px, float py, float scale = 1.0f);
// Three buttons and the body.
void drawMousePage(float px, float py, float scale = 1.0f);
// Controller slot 0: body, fourteen buttons, two stick rings and their thumbs, which move 4.4
// pixels per unit of the sticks' processed deltas.
void drawControllerPage(float px, float py, float scale = 1.0f);
// The pages' scale for the anchor (screenRight, screenBottom): 1 while the pictures fit (the
// keyboard reaches 712.8 pixels right of the centre, the controller 245 above it), smaller below.
float inputPageScale(float ax, float ay);

}  // namespace frame
