#!/usr/bin/env bash
# Plays one golden scene, tests/golden/scenes/FOLDER/NAME.txt, as the golden-frame test does: from
# a folder of its own holding FOLDER/config.ini. Leaves the capture in WORK/out/NAME.png and the
# run's standard output and error beside it; exits with the replay's exit code.
# Usage: replay_scene.sh WORK SCENE REPLAY_COMMAND...   (e.g. wine64 brimvale-replay.exe)
set -euo pipefail
work="$1" scene="$2"
shift 2
rm -rf "$work"
mkdir -p "$work"
cp "$(dirname "$scene")/config.ini" "$scene" "$work/"
cd "$work"
"$@" --script "$(basename "$scene")" >stdout.txt 2>stderr.txt
