// The running program's shared switches: game state, debug toggles, the frame's message flags,
// the main window, the frame number and the hooks the replay tool and tests attach.
#pragma once

#include "platform/platform.h"

#include <cstdint>

namespace core {

enum GameState : int32_t {
    Booting = 0,
    EnteringLoop = 4,
    Running = 17,
    ExitPending = 19,
    Paused = 21,
};

struct FrameMessageFlags {
    bool messageSeen = false;
    bool rawInputSeen = false;
    bool keyDownSeen = false;
};

struct DebugToggles {
    bool showDebugOverlay = false;
    int32_t debugOverlayPage = 0;
    bool physicsDebugView = false;
    int32_t selectedObjectIndex = 0;
};

extern int32_t gameState;
extern FrameMessageFlags frameMessages;
extern DebugToggles debugToggles;
// Created by the start-up; null before.
extern platform::Window* mainWindow;

// The frame in progress, counted from 1.
extern uint64_t frameNumber;

// Hooks for the replay tool and tests; each may be null and gets frameNumber.
using FrameHook = void (*)(uint64_t frame);
// Before the frame's message pump.
extern FrameHook beforeFrameHook;
// After Present, before the end-of-frame binding advance: the frame as shown and as its update saw it.
extern FrameHook presentedFrameHook;
// After the whole frame.
extern FrameHook afterFrameHook;

}  // namespace core
