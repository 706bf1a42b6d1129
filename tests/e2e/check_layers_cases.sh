#!/usr/bin/env bash
# scripts/check-layers on one-file source trees: what each case's file includes, and whether the
# check must pass or fail on it.
# CTest runs it: check_layers_cases.sh PATH_TO_check-layers
set -euo pipefail
check="$1"
# expected | file | its include line
cases=(
  'pass|world/player.cpp|#include "graphics/gpu/gpu.h"'
  'fail|graphics/gpu/gpu.cpp|#include "world/world.h"'
  'pass|graphics/gpu/opengl/device.cpp|#include <epoxy/gl.h>'
  'pass|graphics/gpu/opengl/device.cpp|#include "platform/linux/gl_surface.h"'
  'pass|graphics/gpu/opengl/device.cpp|#include "graphics/gpu/font/text_vertices.h"'
  'fail|graphics/gpu/opengl/device.cpp|#include "graphics/gpu/d3d11/d3d11_internal.h"'
  'fail|graphics/gpu/opengl/device.cpp|#include "platform/win32/native_window.h"'
  'fail|graphics/gpu/opengl/device.cpp|#include <d3d11.h>'
  'fail|graphics/gpu/device_common.cpp|#include <epoxy/gl.h>'
  'fail|graphics/gpu/device_common.cpp|#include "graphics/gpu/opengl/opengl_internal.h"'
  'fail|graphics/gpu/font/font_atlas.cpp|#include "platform/linux/gl_surface.h"'
  'fail|graphics/gpu/font/font_atlas.cpp|#include <hb.h>'
  'pass|graphics/gpu/font/freetype/shaping.cpp|#include <hb.h>'
  'pass|graphics/gpu/font/freetype/factory.cpp|#include <fontconfig/fontconfig.h>'
  'fail|graphics/gpu/font/dwrite/factory.cpp|#include <ft2build.h>'
  'pass|graphics/gpu/font/dwrite/factory.cpp|#include <dwrite.h>'
  'fail|graphics/gpu/d3d11/device.cpp|#include <dwrite.h>'
  'pass|graphics/gpu/d3d11/device.cpp|#include "platform/win32/native_window.h"'
  'fail|graphics/text.cpp|#include "graphics/gpu/font/freetype/font_match_cache.h"'
  'pass|platform/linux/window.cpp|#include <SDL.h>'
  'fail|platform/win32/window.cpp|#include <SDL.h>'
  'fail|platform/message_queue.cpp|#include <SDL.h>'
  'fail|platform/message_queue.cpp|#include "platform/linux/window_internal.h"'
  'pass|platform/win32/window.cpp|#include <windows.h>'
  'fail|frame/frame.cpp|#include <windows.h>'
  'fail|app/app.cpp|#include <sys/stat.h>'
)
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r expected file include <<<"$entry"
  rm -rf "${tree:?}"/* && mkdir -p "$tree/$(dirname "$file")" && printf '%s\n' "$include" >"$tree/$file"
  if "$check" "$tree" >/dev/null 2>&1; then got=pass; else got=fail; fi
  if [ "$got" != "$expected" ]; then
    echo "check_layers_cases: $file with $include: expected $expected, got $got" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "check_layers_cases: ${#cases[@]} cases as expected"
