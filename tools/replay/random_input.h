// A random but reproducible player for soak runs: the same seed and length give the same script.
#pragma once

#include "script.h"

#include <cstdint>

namespace replay {

// The final state dump the random player asks for on its last frame before the close.
constexpr const char* kRandomFinalDump = "final.json";

// Input for frames 1..frames-1 of the whole game in developer mode: walking, running, jumping,
// pausing, the free camera, the console with typed commands (spawn bursts up to the world's
// limit, cls, mistakes and editing keys), the overlays and their pages, the physics view, and
// pads plugged and unplugged while buttons are held. The first 500 frames visit each of these
// once and fill the world to its limit; the rest is random. Escape is never pressed: in developer
// mode it ends the game. frames must be at least 2.
Script randomInputScript(uint64_t seed, uint64_t frames);

}  // namespace replay
