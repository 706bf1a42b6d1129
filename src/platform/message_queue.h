// Between the shared message queue (message_queue.cpp) and the back end that feeds it: the
// queue, raw records, the controllers' follow-up record, message-box recording and the checks
// of raw-input registration. The back end turns its system's events into these calls.
#pragma once

#include "platform/platform.h"

namespace platform {

// Supplied by the back end.
// Turns the system's pending events into messages; called when the queue runs dry.
void pumpDeviceEvents();
// The procedure the window was created with (nullptr for none).
WindowProcedure procedureOf(const Window* window);
// The first window created (the main window), or nullptr.
Window* firstWindow();

// Tells the device input listener, if one listens.
void tellDeviceInputListener(const DeviceInput& input);
// A raw mouse record (motion, a button flag or wheel data).
void postRawMouse(Window* window, uint16_t buttonFlags, int16_t buttonData, int32_t dx, int32_t dy);
// A key as its raw keyboard record followed by kMsgKeyDown or kMsgKeyUp with Windows' lParam.
void postKeyRecord(Window* window, uint16_t virtualKey, bool down, bool repeat);
// Wheel data of whole notches, clamped to what 16 bits hold.
int16_t wheelDataFromNotches(int notches);
// The raw mouse flag of a button going down or up.
uint16_t mouseButtonFlag(MouseButton button, bool down);

// A game pad reported something: an "other HID" raw record now, and one more once the
// controllers' 10 ms read gate has passed, so the final state of a burst is always read.
void postControllerEvent(Window* window);
// Posts the pending follow-up record of postControllerEvent when its time has come.
void postSettledControllerEvent();

// Keeps the text in shownMessageBoxes(); true, with "[caption] text" written to standard error,
// when no dialog may be shown (suppressed, or headless).
bool recordMessageBox(const std::wstring& text, const std::wstring& caption);

// The checks registerRawInputDevices makes before changing anything, as the system call does:
// false, with lastSystemError() set, for an empty list or a destroyed target window.
bool checkRawInputDevices(const RawInputDevice* devices, uint32_t count);
void setLastSystemError(int32_t error);

}  // namespace platform
