// The program: entry, start-up and shutdown order, main loop, main window and its procedure.
#pragma once

#include "platform/platform.h"

#include <cstdint>

namespace app {

// The entry function: start-up, scene start, main loop, shutdown. Returns the exit code:
// kExitStartUpFailed when start-up fails, otherwise the quit message's wParam.
int runProgram(int showCommand = 1);
// runProgram's exit code when a start-up step failed (after its message boxes).
constexpr int kExitStartUpFailed = 1;
// Runs the start-up steps in order; false when one failed (already reported).
bool startUp(int showCommand);
// Drains messages and runs one frame per iteration until the quit message has been seen and
// the frame in progress has finished. Returns the quit message's wParam.
uint64_t runMainLoop();
void shutDown();

// Creates the main window from the settings and stores it in core::mainWindow.
void createMainWindow();
intptr_t windowProcedure(platform::Window* window, uint32_t message, uint64_t wParam, int64_t lParam);

}  // namespace app
