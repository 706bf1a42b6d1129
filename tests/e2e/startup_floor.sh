#!/usr/bin/env bash
# The start-up floor on the GLSL of the game's own start-up programs: its draws must cover the window
# (it exits 1 otherwise), or the bench's start-up reference measures a frame the game does not draw.
# Usage: tests/e2e/startup_floor.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: startup_floor.sh BUILD_DIR}" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/glsl"
cd "$scratch"
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" MESA_SHADER_CACHE_DIR="$scratch/mesa"
"$build/brimvale-floor-programs" "$scratch/glsl"
# The floor links no code of ours; under the sanitizers the driver's process-lifetime allocations
# are reported after SDL_Quit unloads it, with no module name left for the suppressions to match.
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$build/brimvale-startup-floor" "$scratch/glsl"
