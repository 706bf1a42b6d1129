// What a platform back end supplies, in one place: the checklist of linux/ (SDL2 and Linux),
// win32/ (Windows) or a new one (CMake builds one of them beside this folder's portable files).
// The portable files call the functions declared here; the back end defines them and the
// system's side of platform.h listed below. What the portable side offers a back end in return
// (delivering device input, the controllers' records, message-box recording, the raw-input
// checks) is in message_queue.h and controller_source.h.
#pragma once

#include "platform/platform.h"

namespace platform {

// The message queue's source: turns the system's pending events into messages, device input
// through deliverDeviceInput; called whenever the queue runs dry.
void pumpDeviceEvents();
// The procedure the window was created with (nullptr for none).
WindowProcedure procedureOf(const Window* window);
// The first window created (the main window), or nullptr.
Window* firstWindow();

// The real clocks behind processClockMs and tickCountMs; clock.cpp puts the virtual clock in
// front of them.
// Milliseconds since the process started, whole (the run-time library's clock() counts so).
double systemProcessClockMs();
// Milliseconds since some fixed point of the system (GetTickCount).
uint64_t systemTickCountMs();

// And from platform.h, the back end defines:
//   struct Window and the Window section (displayModes .. setFullscreen)
//   installTerminationSignals, ignoreBrokenPipes
//   registerRawInputDevices (checkRawInputDevices first), readDeviceController (pads, which also
//     post postControllerEvent while deviceControllersFeedTheGame)
//   showMessageBox (recordMessageBox first), showCursor, clipCursor
//   modulePath, removeFileSpec, readWholeFile, replaceWholeFile
//   systemTimes, processTimes, memoryStatus, processMemory
//   the synthetic device events: injectKey, hasPhysicalKey, injectText, injectMouseMotion,
//     injectMouseButton, injectMouseWheel, injectWindowClose (each delivered at the next pump like
//     the system's own input)

}  // namespace platform
