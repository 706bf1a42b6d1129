// The camera's view of the input devices: the mouse and the first controller.
#include "world/world_internal.h"

namespace world {

LookInput readLookInput() {
    const input::Mouse& mouse = input::mouse;
    const input::GameController& pad = input::controllers[0];
    LookInput in;
    in.deltaX = mouse.deltaX;
    in.deltaY = mouse.deltaY;
    in.deltaWheel = mouse.deltaWheel;
    in.rightButton = mouse.buttons[input::kMouseRight].state;
    in.middleButton = mouse.buttons[input::kMouseMiddle].state;
    in.rightStickX = pad.rightStickX.delta;
    in.rightStickY = pad.rightStickY.delta;
    in.leftTrigger = pad.bindings[input::kLeftTrigger].state;
    in.rightStickButton = pad.bindings[input::kRightStickButton].state;
    return in;
}

}  // namespace world
