// The input recorder with a pad attached in code: SDL's virtual game controller, played by frame
// number from the recorder's frame hook, stands in for a player's pad. The recording then has
// to replay to the same dumps (tests/e2e/record_pad.sh).
//   brimvale-virtual-pad-recorder RECORD_FILE OUT_DIR
#include "replay.h"

#include <SDL.h>

#include <iostream>

namespace {

SDL_Joystick* joystick = nullptr;
int device = -1;

void attach() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Virtual Test Pad";
    device = SDL_JoystickAttachVirtualEx(&desc);
    joystick = device >= 0 ? SDL_JoystickOpen(device) : nullptr;
    if (!joystick) std::cerr << "virtual_pad_recorder: no virtual pad: " << SDL_GetError() << '\n';
    // A virtual trigger spans the whole axis: -32768 is at rest.
    if (joystick) {
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    }
}

void button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joystick, b, down ? 1 : 0); }

// A press and a release between two looks of the recorder: both reach SDL's queue, and the
// device reads up again by the time the recorder looks.
void tap(SDL_GameControllerButton b) {
    button(b, true);
    SDL_JoystickUpdate();
    button(b, false);
    SDL_JoystickUpdate();
}

void play(uint64_t frame) {
    if (frame == 5) attach();
    if (!joystick) return;
    switch (frame) {
    case 20:
        button(SDL_CONTROLLER_BUTTON_A, true);  // jumps
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 20000);
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -12000);
        break;
    case 24: button(SDL_CONTROLLER_BUTTON_A, false); break;
    case 30:
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_RIGHTX, -30000);
        break;
    case 36:
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_RIGHTX, 0);
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 0);
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, 0);
        break;
    case 40: button(SDL_CONTROLLER_BUTTON_B, true); break;  // runs, held into the unplug
    case 50: tap(SDL_CONTROLLER_BUTTON_START); break;
    case 60:
        SDL_JoystickClose(joystick);
        SDL_JoystickDetachVirtual(device);
        joystick = nullptr;
        break;
    default: break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: brimvale-virtual-pad-recorder RECORD_FILE OUT_DIR\n";
        return 2;
    }
    replay::Options options;
    options.recordPath = argv[1];
    options.outDir = argv[2];
    options.frames = 80;
    options.dumpEvery = 10;
    options.frameStarted = play;
    return replay::run(options, replay::Script{});
}
