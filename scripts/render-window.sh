#!/usr/bin/env bash
# Draws the main window into PNGs for review, on Qt's offscreen platform (no
# display needed) with the CJK font that scripts/setup.sh installs: at rest,
# during a run (log filling, status bar busy) and after it.
#
#   scripts/render-window.sh [DIR]     (default: $BUILD_DIR)
#
# writes DIR/window-at-rest.png, DIR/window-running.png and
# DIR/window-finished.png. OLVEK_RENDER_WINDOW names the renderer; without it
# the script builds it in BUILD_DIR (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
out=${1:-$build}
pictures=(window-at-rest.png window-running.png window-finished.png)

renderer=${OLVEK_RENDER_WINDOW:-}
if [ -z "$renderer" ]; then
  cmake --build "$build" --target olvek-render-window >/dev/null
  renderer=$build/tests/olvek-render-window
fi
if ! fc-list :lang=zh-cn family | grep -q .; then
  echo "render-window.sh: no font for Chinese text; run scripts/setup.sh (fonts-wqy-microhei)" >&2
  exit 1
fi

mkdir -p "$out"
for picture in "${pictures[@]}"; do rm -f "$out/$picture"; done
QT_QPA_PLATFORM=offscreen "$renderer" "$out"
for picture in "${pictures[@]}"; do
  size=$(stat -c %s "$out/$picture")
  if [ "$size" -lt 20000 ]; then
    echo "render-window.sh: $out/$picture is only $size bytes: the window did not render" >&2
    exit 1
  fi
done
