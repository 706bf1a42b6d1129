#!/usr/bin/env bash
# Input recording in a real X window: synthetic X input (XTest, through xdotool) plays the game
# while brimvale-replay --record writes the script, then the script is replayed headless and every
# state dump of the two runs must match. The start-up log in the console describes the display
# (a real X server reports a refresh rate, the headless one none), so the console lines up to
# "Entering main loop..." are left out of the comparison; everything after them must be equal.
# CTest runs it under xvfb-run: record_replay.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
pid=""
cd "$work"
printf '[display]\nWindowWidth=640\nWindowHeight=360\n[game]\nDebug=1\n' > config.ini

SDL_VIDEODRIVER=x11 "$build/brimvale-replay" --record recorded.txt --dump-every 20 --out recorded \
  > recorded-summary.json 2> recorded-stderr.txt &
pid=$!
fail() {
  echo "record_replay: $*" >&2
  cat recorded-stderr.txt >&2
  [ -f recorded.txt ] && { echo "the recording without its frame times:" >&2; grep -v frametime recorded.txt | grep -v " dump " | tail -n 40 >&2; }
  exit 1
}
# Input sent while the game is still starting up would be lost: wait for its main loop.
for _ in $(seq 600); do
  grep -q "Entering main loop" recorded-summary.json && break
  kill -0 "$pid" 2>/dev/null || fail "the recording run ended before its main loop"
  sleep 0.2
done
grep -q "Entering main loop" recorded-summary.json || fail "the recording run did not reach its main loop in 120 s"
# Frames, not seconds, pace the input: the first frames of a sanitizer build on a loaded machine
# take seconds each, and a key and the text typed behind it inside one frame reach the game before
# the console opens at that frame's update, as they would for a player on a frame that long.
frames() { grep -c '^at .* frametime' recorded.txt 2>/dev/null || true; }
wait_frames() {
  local target=$(( $(frames) + $1 ))
  for _ in $(seq 2400); do
    [ "$(frames)" -ge "$target" ] && return 0
    kill -0 "$pid" 2>/dev/null || fail "the recording run ended while the test waited for frames"
    sleep 0.05
  done
  fail "the recording did not reach frame $target in 120 s"
}
window="$(timeout 60 xdotool search --sync --onlyvisible --name '^Brimvale$' | head -n 1)"
xdotool windowfocus --sync "$window"
wait_frames 20
# Keys held over a few frames, and taps that press and release at once (xdotool key): the game
# must see a tap inside one frame as a press, in the recording as in its replay.
press() { xdotool keydown "$1"; sleep "${2:-0.15}"; xdotool keyup "$1"; sleep 0.1; }
# Walk, jump, look around, type a command in the console, show the overlay.
press w 0.5
press space
for _ in 1 2 3 4 5; do xdotool mousemove_relative -- 15 -4; sleep 0.05; done
xdotool key grave
wait_frames 2
xdotool type --delay 30 "spawn cube 3"
press Return
wait_frames 2
xdotool key grave
wait_frames 2
press F6
# The comparison wants 5 dumps (100 frames): a slow machine (a sanitizer build beside another
# build) needs longer for them, so wait for the frames, not for a time.
for _ in $(seq 1200); do
  [ "$(grep -c ' dump ' recorded.txt 2>/dev/null || true)" -ge 5 ] && break
  kill -0 "$pid" 2>/dev/null || fail "the recording run ended before its fifth dump"
  sleep 0.2
done
[ "$(grep -c ' dump ' recorded.txt)" -ge 5 ] || fail "the recording did not reach its fifth dump in 240 s"
# Escape quits at once in developer mode.
press Escape
for _ in $(seq 600); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
kill -0 "$pid" 2>/dev/null && fail "the game did not quit on Escape within 120 s"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || fail "the recording run ended with exit code $status"
for line in 'key down W' 'key down space' 'mouse move' 'text "s"' 'key down enter' 'key down F6' 'key down escape' \
            'frametime'; do
  grep -q "$line" recorded.txt || fail "the recording has no '$line'"
done

"$build/brimvale-replay" --script recorded.txt --out replayed > replayed-summary.json 2> replayed-stderr.txt ||
  fail "the replay ended with exit code $?: $(cat replayed-summary.json)"
dumps=0
without_start_up() { sed 's/"lines":\[[^]]*Entering main loop\.\.\.",/"lines":[/' "$1"; }
for recorded in recorded/dump-*.json; do
  name="$(basename "$recorded")"
  [ -f "replayed/$name" ] || fail "the replay wrote no $name"
  if ! cmp -s <(without_start_up "$recorded") <(without_start_up "replayed/$name"); then
    diff <(without_start_up "$recorded" | tr ',' '\n') <(without_start_up "replayed/$name" | tr ',' '\n') | head -n 20 >&2
    fail "$name differs between the recording and its replay"
  fi
  dumps=$((dumps + 1))
done
[ "$dumps" -ge 5 ] || fail "only $dumps dumps were written"
# The console opened on a tap of its key and took the command.
last="$(ls recorded/dump-*.json | sort -t- -k2 -n | tail -n 1)"
grep -q '"history":\["spawn cube 3"\]' "$last" || fail "the console did not take the command: the tap of its key was lost"
echo "record_replay: $dumps dumps identical after replaying $(grep -c . recorded.txt) recorded lines"
