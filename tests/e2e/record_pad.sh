#!/usr/bin/env bash
# Pads in a recording: a virtual game controller attached in code is plugged in, pressed, pushed
# and pulled out while the recorder runs in a real X window; the script it writes must carry the
# pad verbs and replay headless to the same state dumps.
# CTest runs it under xvfb-run: record_pad.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '[display]\nWindowWidth=320\nWindowHeight=180\n[game]\nDebug=1\n' > config.ini
fail() {
  echo "record_pad: $*" >&2
  [ -f recorded.txt ] && grep -v frametime recorded.txt >&2
  exit 1
}
SDL_VIDEODRIVER=x11 "$build/brimvale-virtual-pad-recorder" recorded.txt recorded > recorded-summary.json ||
  fail "the recording ended with exit code $?: $(tail -n 1 recorded-summary.json)"
for line in 'pad 0 connect' 'pad 0 button a down' 'pad 0 button a up' 'pad 0 stick left 20000 12000' \
            'pad 0 trigger right 255' 'pad 0 stick right -30000 0' 'pad 0 button b down' \
            'pad 0 button start down' 'pad 0 button start up' 'pad 0 disconnect'; do
  grep -q "$line" recorded.txt || fail "the recording has no '$line'"
done
# The tap of Start reached the game within one frame: down and up in the same frame.
[ "$(grep 'button start' recorded.txt | cut -d' ' -f2 | sort -u | wc -l)" = 1 ] ||
  fail "Start's tap was spread over frames"

"$build/brimvale-replay" --script recorded.txt --out replayed > replayed-summary.json 2> replayed-stderr.txt ||
  fail "the replay ended with exit code $?: $(cat replayed-summary.json replayed-stderr.txt)"
without_start_up() { sed 's/"lines":\[[^]]*Entering main loop\.\.\.",/"lines":[/' "$1"; }
dumps=0
for recorded in recorded/dump-*.json; do
  name="$(basename "$recorded")"
  [ -f "replayed/$name" ] || fail "the replay wrote no $name"
  if ! cmp -s <(without_start_up "$recorded") <(without_start_up "replayed/$name"); then
    diff <(without_start_up "$recorded" | tr ',' '\n') <(without_start_up "replayed/$name" | tr ',' '\n') | head -n 20 >&2
    fail "$name differs between the recording and its replay"
  fi
  dumps=$((dumps + 1))
done
[ "$dumps" -ge 7 ] || fail "only $dumps dumps were written"
# The pad reached the game (plugged in at frame 6, out at 60). The game reads a pad at most every
# 10 ms, and a small window's frames may take 3 ms: look well after each change.
grep -q '"controllersConnected":\[true' recorded/dump-50.json || fail "the pad was not connected at frame 50"
grep -q '"controllersConnected":\[false' recorded/dump-80.json || fail "the pad was still connected at frame 80"
echo "record_pad: $dumps dumps identical after replaying $(grep -c ' pad ' recorded.txt) recorded pad lines"
