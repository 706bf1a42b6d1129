// Between the shared controller source (controller_source.cpp) and the back end's pads.
#pragma once

namespace platform {

// False while the game reads the fake source: the plugged-in pads' events then poll nothing.
bool deviceControllersFeedTheGame();
// A pad changed: the back end posts an "other HID" raw record to the main window (and its
// settled follow-up), as for a real pad's event.
void postPadEvent();

}  // namespace platform
