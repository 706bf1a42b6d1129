#!/usr/bin/env bash
# The FBX tool runs on machines without a display or sound: it must load only the reader's own
# libraries (zlib and the C++ runtime), never SDL and what SDL brings (X11, Wayland, audio).
# CTest runs it: fbxinfo_links.sh PATH_TO_brimvale-fbxinfo
set -euo pipefail
libraries="$(ldd "$1")"
if unwanted="$(grep -Ei 'sdl|x11|xcb|wayland|pulse|asound|sndfile|epoxy|gl|drm|dbus' <<<"$libraries")"; then
  echo "fbxinfo_links: $1 loads libraries it does not need:" >&2
  echo "$unwanted" >&2
  exit 1
fi
grep -q 'libz\.so' <<<"$libraries" || { echo "fbxinfo_links: no zlib among: $libraries" >&2; exit 1; }
echo "fbxinfo_links: $(wc -l <<<"$libraries") libraries, none of them SDL, X11, Wayland or audio"
