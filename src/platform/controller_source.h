// What the shared controller source (controller_source.cpp) tells the back end's pads.
#pragma once

namespace platform {

// False while the game reads the fake source: the plugged-in pads' events then poll nothing.
bool deviceControllersFeedTheGame();

}  // namespace platform
