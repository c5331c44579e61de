#!/usr/bin/env bash
# Draws the main window into a PNG for review, on Qt's offscreen platform
# (no display needed) with the CJK font that scripts/setup.sh installs.
#
#   scripts/render-window.sh [FILE.png]     (default: $BUILD_DIR/window.png)
#
# OLVEK_RENDER_WINDOW names the renderer; without it the script builds it in
# BUILD_DIR (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
out=${1:-$build/window.png}

renderer=${OLVEK_RENDER_WINDOW:-}
if [ -z "$renderer" ]; then
  cmake --build "$build" --target olvek-render-window >/dev/null
  renderer=$build/tests/olvek-render-window
fi
if ! fc-list :lang=zh-cn family | grep -q .; then
  echo "render-window.sh: no font for Chinese text; run scripts/setup.sh (fonts-wqy-microhei)" >&2
  exit 1
fi

rm -f "$out"
QT_QPA_PLATFORM=offscreen "$renderer" "$out"
size=$(stat -c %s "$out")
if [ "$size" -lt 20000 ]; then
  echo "render-window.sh: $out is only $size bytes: the window did not render" >&2
  exit 1
fi
