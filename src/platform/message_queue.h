// What the shared message queue (message_queue.cpp) offers the back end that feeds it: device
// input delivered as messages, the controllers' records, message-box recording and the checks of
// raw-input registration. What the back end supplies in turn is in backend.h.
#pragma once

#include "platform/platform.h"

namespace platform {

// One input from a device, real or synthetic, for the window (nullptr: none): the device input
// listener hears of it, then it becomes the messages Windows would post. A key is its raw keyboard
// record and kMsgKeyDown or kMsgKeyUp with Windows' lParam; a character one kMsgChar; motion, a
// button or whole wheel notches a raw mouse record; a close kMsgClose, when there is a window.
void deliverDeviceInput(Window* window, const DeviceInput& input);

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
