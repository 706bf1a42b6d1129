// Bindings and their per-frame advance.
#include "input/input.h"

namespace input {

Keyboard keyboard;

Status initInputDevices() { return kStatusOk; }
void handleInputMessage(const platform::Message&) {}
void endFrameInput() {}

}  // namespace input
