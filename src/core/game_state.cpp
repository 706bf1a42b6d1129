// The process-wide switches of the running program.
#include "core/game_state.h"

namespace core {

int32_t gameState = Booting;
FrameMessageFlags frameMessages;
DebugToggles debugToggles;
platform::Window* mainWindow = nullptr;
uint64_t frameNumber = 0;
FrameHook beforeFrameHook = nullptr;
FrameHook presentedFrameHook = nullptr;
FrameHook afterFrameHook = nullptr;

}  // namespace core
