#!/usr/bin/env bash
# The Windows build's tests under Wine, in a fresh prefix; scripts/test --windows runs it under
# xvfb-run. Usage: run.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
#   1. the unit tests that are ported (tests/windows.cmake)
#   2. brimvale-fbxinfo.exe against the Linux brimvale-fbxinfo on every FBX fixture and model:
#      the same exit code and standard output (line ends aside, numbers within float precision)
#   3. the game from brimvale-windows.zip beside the Linux programs: one script (walk, jump, turn
#      the camera) replayed by both, whose start-up logs (startup_log.py) and state dumps
#      (same_json.py, within kWalkTolerance) must match, and whose frame and CPU times are printed;
#      the same with the skinned character and with the test humanoid of tests/fixtures/characters
#   4. the golden scenes with a Windows reference (tests/golden/windows/NAME.png, made by
#      tools/frames/update --windows) replayed and compared with it (same_png.py)
#   5. brimvale.exe in a window, played with xdotool (play_window.sh)
# Exits non-zero on any failure; a failing capture and its difference image are left in
# WINDOWS_BUILD_DIR/golden-failures/.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
windowsBuild="$1" linuxBuild="$2"
wine=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver

WINEPREFIX="$(mktemp -d)"
scratch="$(mktemp -d)"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine's own warnings go to standard error; the programs' stays ours.
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX" "$scratch"
}
trap cleanup EXIT

start=$SECONDS
"$wine" wineboot -i >/dev/null 2>&1
# Wine has neither Arial nor Consolas, which Windows has: their metric-compatible stand-ins answer
# to those names, as fontconfig's aliases make them do on Linux. tools/frames/update imports the same.
"$wine" regedit /S "Z:$root/tests/windows/fonts.reg" >/dev/null 2>&1
"$wineserver" -w
echo "windows: fresh Wine prefix in $((SECONDS - start)) s"

failures=0

# The comparison tools these tests rest on, against what they must let through and catch.
if ! python3 "$root/tests/windows/compare_test.py"; then
  echo "windows: the comparison tools FAILED" >&2
  failures=$((failures + 1))
fi

# Unit tests. Message boxes go to standard error, as with the offscreen driver on Linux. A crash
# under Wine starts its debugger, which waits for ever: the timeout ends that.
start=$SECONDS
if BRIMVALE_HEADLESS=1 timeout 300 "$wine" "$windowsBuild/brimvale_unit_tests.exe" --gtest_brief=1 >"$scratch/unit.log" 2>&1; then
  echo "windows: unit tests: $(grep -a -o '\[  PASSED  \] [0-9]* tests\?' "$scratch/unit.log" | tr -d '\r') ($((SECONDS - start)) s)"
else
  tr -d '\r' <"$scratch/unit.log"
  echo "windows: unit tests FAILED" >&2
  failures=$((failures + 1))
fi

# The FBX tool: the Windows program must read every file as the Linux one does.
start=$SECONDS
compared=0
while IFS= read -r model; do
  for args in "" "--pose 0 0.5"; do
    linuxStatus=0 windowsStatus=0
    "$linuxBuild/brimvale-fbxinfo" "$model" $args >"$scratch/linux.json" 2>/dev/null || linuxStatus=$?
    "$wine" "$windowsBuild/brimvale-fbxinfo.exe" "Z:$model" $args >"$scratch/windows.raw" 2>/dev/null || windowsStatus=$?
    # Standard output in text mode ends its lines with CR LF on Windows.
    tr -d '\r' <"$scratch/windows.raw" >"$scratch/windows.json"
    if [ "$linuxStatus" != "$windowsStatus" ] ||
      ! difference="$("$root/tests/windows/same_json.py" "$scratch/linux.json" "$scratch/windows.json")"; then
      echo "windows: fbxinfo differs on ${model#"$root"/} $args (exit $linuxStatus on Linux," \
        "$windowsStatus on Windows) ${difference:-}" >&2
      failures=$((failures + 1))
    fi
    compared=$((compared + 1))
  done
done < <(
  find "$root/tests/fixtures/fbx" "$root/assets/Models" -name '*.fbx' | sort
  # What is no FBX file fails alike: a folder, a missing file.
  echo "$root/tests/fixtures/fbx"
  echo "$root/tests/fixtures/fbx/missing.fbx"
)
echo "windows: fbxinfo: $compared runs compared with Linux ($((SECONDS - start)) s)"

# The game: the Linux programs beside their Shaders and Models, the zip unpacked as a player
# would; every run in a folder of its own, since both programs write log.txt beside themselves.
linuxGame="$scratch/linux" windowsGame="$scratch/windows"
mkdir -p "$linuxGame" "$windowsGame"
cp "$linuxBuild/brimvale" "$linuxBuild/brimvale-replay" "$linuxGame/"
cp -r "$linuxBuild/Shaders" "$linuxBuild/Models" "$linuxGame/"
unzip -q "$windowsBuild/brimvale-windows.zip" -d "$windowsGame"
windowsReplay=("$wine" "$windowsGame/brimvale-replay.exe")
windowsGameCommand=("$wine" "$windowsGame/brimvale.exe")

# replay SIDE FOLDER ARGUMENTS...: the replay tool of SIDE (linux or windows) run in FOLDER, which
# holds config.ini and the script; copies the log it wrote into FOLDER, with Unix line ends.
replay() {
  local side="$1" folder="$2" status=0
  shift 2
  if [ "$side" = linux ]; then
    (cd "$folder" && SDL_VIDEODRIVER=offscreen timeout 300 "$linuxGame/brimvale-replay" "$@" >stdout.txt 2>stderr.txt) ||
      status=$?
    cp "$linuxGame/log.txt" "$folder/log.txt"
  else
    (cd "$folder" && timeout 300 "${windowsReplay[@]}" "$@" >stdout.raw 2>stderr.txt) || status=$?
    tr -d '\r' <"$folder/stdout.raw" >"$folder/stdout.txt"
    tr -d '\r' <"$windowsGame/log.txt" >"$folder/log.txt"
  fi
  if [ "$status" != 0 ]; then
    echo "windows: the $side replay in $(basename "$folder") ended with exit code $status" >&2
    tail -n 5 "$folder/stderr.txt" "$folder/stdout.txt" >&2
  fi
  return "$status"
}
summary() { tail -n 1 "$1/stdout.txt"; }
member() { python3 -c 'import json, sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$1" "$2"; }

# Walking, jumping, the mouse. Both builds run Bullet 3.24 (Debian's library on Linux, its source
# package cross-built for Windows) on SSE2 floats, but over other C libraries (glibc, msvcrt),
# whose trigonometry differs in the last bit, and the solver carries such a difference along
# (measured here: at most 2.4e-7 in any number 60 steps into a longer script; this script's dumps
# came out equal). A millimetre absorbs that growth with room to spare and still catches the
# smallest fault that matters, input one frame early or late: walking moves the character 3.3 cm
# a frame, falling changes its speed by 0.16 m/s a frame.
kWalkTolerance=0.001
start=$SECONDS
for side in linux windows; do
  mkdir -p "$scratch/walk-$side"
  printf '[display]\nWindowWidth=320\nWindowHeight=180\n[game]\nDebug=1\n' >"$scratch/walk-$side/config.ini"
  cp "$root/tests/windows/walk.txt" "$scratch/walk-$side/"
  replay "$side" "$scratch/walk-$side" --script walk.txt --frames 91 || failures=$((failures + 1))
done
if ! difference="$("$root/tests/windows/startup_log.py" "$scratch/walk-linux/log.txt" "$scratch/walk-windows/log.txt")"; then
  echo "windows: the start-up log differs from the Linux one: $difference" >&2
  failures=$((failures + 1))
fi
largest=()
for dump in walking airborne landed; do
  if difference="$("$root/tests/windows/same_json.py" --tolerance "$kWalkTolerance" --members player,objects,camera \
    "$scratch/walk-linux/out/$dump.json" "$scratch/walk-windows/out/$dump.json" 2>&1)"; then
    largest+=("$dump ${difference#largest difference }")
  else
    echo "windows: the $dump dump differs from the Linux one: $difference" >&2
    failures=$((failures + 1))
  fi
done
echo "windows: start-up log and walk dumps compared with Linux, largest differences: ${largest[*]:-none}" \
  "($((SECONDS - start)) s)"
# The same walk with the skinned character: its shader must compile under Wine too, and the clips
# it plays and its feet must be the Linux ones (the golden scene skinned-walk shows its pixels).
start=$SECONDS
for side in linux windows; do
  mkdir -p "$scratch/skinned-$side"
  printf '[display]\nWindowWidth=320\nWindowHeight=180\n[game]\nDebug=1\nSkinnedCharacter=1\n' \
    >"$scratch/skinned-$side/config.ini"
  cp "$root/tests/windows/walk.txt" "$scratch/skinned-$side/"
  replay "$side" "$scratch/skinned-$side" --script walk.txt --frames 91 || failures=$((failures + 1))
done
if ! difference="$("$root/tests/windows/startup_log.py" "$scratch/skinned-linux/log.txt" \
  "$scratch/skinned-windows/log.txt")"; then
  echo "windows: the skinned character's start-up log differs from the Linux one: $difference" >&2
  failures=$((failures + 1))
fi
for dump in walking airborne landed; do
  if ! difference="$("$root/tests/windows/same_json.py" --tolerance "$kWalkTolerance" --members player \
    "$scratch/skinned-linux/out/$dump.json" "$scratch/skinned-windows/out/$dump.json" 2>&1)"; then
    echo "windows: the skinned character's $dump dump differs from the Linux one: $difference" >&2
    failures=$((failures + 1))
  fi
done
echo "windows: the skinned character's walk compared with Linux ($((SECONDS - start)) s)"

# The same walk with a character of one's own: the test humanoid, its clips from files of their own.
start=$SECONDS
cp "$root"/tests/fixtures/characters/Models/* "$linuxGame/Models/"
cp "$root"/tests/fixtures/characters/Models/* "$windowsGame/Models/"
for side in linux windows; do
  mkdir -p "$scratch/hero-$side"
  printf '[display]\nWindowWidth=320\nWindowHeight=180\n[game]\nDebug=1\nSkinnedCharacter=1\nModel=hero.fbx\nAnimationFiles=anim_idle.fbx,anim_walk.fbx\n' \
    >"$scratch/hero-$side/config.ini"
  cp "$root/tests/windows/walk.txt" "$scratch/hero-$side/"
  replay "$side" "$scratch/hero-$side" --script walk.txt --frames 91 || failures=$((failures + 1))
done
for dump in walking airborne landed; do
  if ! difference="$("$root/tests/windows/same_json.py" --tolerance "$kWalkTolerance" --members player \
    "$scratch/hero-linux/out/$dump.json" "$scratch/hero-windows/out/$dump.json" 2>&1)"; then
    echo "windows: the test humanoid's $dump dump differs from the Linux one: $difference" >&2
    failures=$((failures + 1))
  fi
done
if ! grep -q '"file":"anim_walk.fbx"\|"file": "anim_walk.fbx"' "$scratch/hero-windows/out/walking.json"; then
  echo "windows: the test humanoid does not walk with its walk clip" >&2
  failures=$((failures + 1))
fi
echo "windows: the test humanoid's walk compared with Linux ($((SECONDS - start)) s)"

# Informative only: a loaded CI machine makes these figures wander.
# Wine counts a process's CPU time in whole 10 ms ticks, so its CPU median of frames shorter
# than that is 0 or 10: the frame time median says more there.
median() { member "$(summary "$scratch/walk-$1")" "$2" 2>/dev/null || echo "?"; }
echo "windows: medians of the walk's frames: Linux $(median linux frameMsMedian) ms" \
  "(CPU $(median linux frameCpuMsMedian) ms), Wine $(median windows frameMsMedian) ms" \
  "(CPU $(median windows frameCpuMsMedian) ms, in 10 ms ticks)"

# The golden scenes with Windows references of their own.
start=$SECONDS
compared=0
for reference in "$root"/tests/golden/windows/*.png; do
  [ -f "$reference" ] || continue
  name="$(basename "$reference" .png)"
  scene=("$root"/tests/golden/scenes/*/"$name.txt")
  if ! "$root/tests/windows/replay_scene.sh" "$scratch/$name" "${scene[0]}" timeout 600 "${windowsReplay[@]}"; then
    echo "windows: the scene $name ended with an error: $(tr -d '\r' <"$scratch/$name/stdout.txt" | tail -n 1)" >&2
    failures=$((failures + 1))
  elif ! difference="$("$root/tests/windows/same_png.py" --scene "${scene[0]}" --diff "$scratch/$name/diff.png" \
    "$reference" "$scratch/$name/out/$name.png")"; then
    mkdir -p "$windowsBuild/golden-failures"
    cp "$scratch/$name/out/$name.png" "$windowsBuild/golden-failures/$name.png"
    cp "$scratch/$name/diff.png" "$windowsBuild/golden-failures/$name-diff.png" 2>/dev/null || true
    echo "windows: the capture $name differs from tests/golden/windows/$name.png: $difference;" \
      "capture and difference image in $windowsBuild/golden-failures/" >&2
    failures=$((failures + 1))
  fi
  compared=$((compared + 1))
done
echo "windows: $compared captures compared with their Windows references ($((SECONDS - start)) s)"

# The game itself in a window, played through X input.
start=$SECONDS
if "$root/tests/windows/play_window.sh" "$windowsGame" "${windowsGameCommand[@]}"; then
  echo "windows: brimvale.exe played through xdotool and quit cleanly ($((SECONDS - start)) s)"
else
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || { echo "windows: $failures failure(s)" >&2; exit 1; }
echo "windows: all passed"
