#!/usr/bin/env bash
# The game itself in an X window, played with synthetic X input (XTest, through xdotool): W held,
# the console opened with its key and a command typed into it, Escape. It must quit with exit
# code 0 within a minute of the last key and leave a log.txt without an error line.
# Usage: play_window.sh FOLDER COMMAND...   (FOLDER holds the program, its config.ini and log.txt;
# COMMAND starts the game, e.g. wine64 brimvale.exe). Needs an X display.
#
# The game reports no frames while it runs (the replay tool's recording does, which is how
# tests/e2e/record_replay.sh paces its input), so this waits for the main loop in the log and then
# paces by time: every key is held for several frames even on a slow machine.
set -euo pipefail
folder="$1"
shift
cd "$folder"
printf '[display]\nWindowWidth=320\nWindowHeight=180\n[game]\nDebug=1\n' >config.ini
rm -f log.txt
"$@" >stdout.txt 2>stderr.txt &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
fail() {
  echo "play_window: $*" >&2
  [ -f log.txt ] && tr -d '\r' <log.txt | tail -n 20 >&2
  exit 1
}
running() { kill -0 "$pid" 2>/dev/null; }

# Input sent while the game is still starting up would be lost: wait for its main loop.
for _ in $(seq 600); do
  grep -q "Entering main loop" log.txt 2>/dev/null && break
  running || fail "the game ended before its main loop"
  sleep 0.2
done
grep -q "Entering main loop" log.txt || fail "the game did not reach its main loop in 120 s"
window="$(timeout 60 xdotool search --sync --onlyvisible --name '^Brimvale$' | head -n 1)"
[ -n "$window" ] || fail "no window named Brimvale"
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep 0.5

press() { xdotool keydown "$1"; sleep "${2:-0.2}"; xdotool keyup "$1"; sleep 0.3; }
press w 1.5
press grave
xdotool type --delay 50 "spawn cube 3"
press Return
# The open console holds Escape back: the game must still run after it.
press Escape
sleep 1
running || fail "Escape quit the game with the console open: the console key or the typing was lost"
press grave
# Debug mode quits on the first Escape; the second reaches a closing window or none.
xdotool key Escape
sleep 0.3
xdotool key Escape 2>/dev/null || true
for _ in $(seq 300); do
  running || break
  sleep 0.2
done
running && fail "the game did not quit on Escape within 60 s"
status=0
wait "$pid" || status=$?
trap - EXIT
[ "$status" = 0 ] || fail "the game ended with exit code $status"
tr -d '\r' <log.txt >log-unix.txt
if grep -i -E 'error|fail' log-unix.txt >&2; then fail "log.txt has error lines"; fi
tail -n 1 log-unix.txt | grep -q "END OF DEBUG CONSOLE" || fail "log.txt does not end with its closing line"
echo "play_window: walked, typed a command in the console and quit on Escape with exit code 0"
