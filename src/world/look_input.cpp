// The camera's view of the input devices.
#include "world/world_internal.h"

namespace world {

// The mouse and controller records come with the input devices; until then nothing moves.
LookInput readLookInput() { return LookInput{}; }

}  // namespace world
