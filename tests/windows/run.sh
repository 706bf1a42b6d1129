#!/usr/bin/env bash
# The Windows build's tests under Wine, in a fresh prefix; scripts/test --windows runs it under
# xvfb-run. Usage: run.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
#   1. the unit tests that are ported (tests/windows.cmake)
#   2. brimvale-fbxinfo.exe against the Linux brimvale-fbxinfo on every FBX fixture and model:
#      the same exit code and standard output (line ends aside, numbers within float precision)
# Exits non-zero on any failure.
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

# Unit tests. Message boxes go to standard error, as with the offscreen driver on Linux.
start=$SECONDS
if BRIMVALE_HEADLESS=1 "$wine" "$windowsBuild/brimvale_unit_tests.exe" --gtest_brief=1 >"$scratch/unit.log" 2>&1; then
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

[ "$failures" -eq 0 ] || { echo "windows: $failures failure(s)" >&2; exit 1; }
echo "windows: all passed"
