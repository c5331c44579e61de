#!/usr/bin/env bash
# Draws the main window into PNGs for review, on Qt's offscreen platform (no
# display needed) with the CJK font that scripts/setup.sh installs: at rest,
# with every delete option ticked (their spin boxes enabled), during a run (log
# filling, status bar with the share done), after it, and with the results of
# a dry run of the demo's partitions
# (scripts/demo-partitions.sh, on a throwaway MariaDB of the script's own)
# and with that run's log.
#
#   scripts/render-window.sh [DIR]     (default: $BUILD_DIR)
#
# writes DIR/window-at-rest.png, DIR/window-options.png,
# DIR/window-running.png, DIR/window-finished.png, DIR/window-results.png and
# DIR/window-results-log.png. OLVEK_RENDER_WINDOW
# names the renderer and OLVEK_MERGE_CLI the command-line tool; without them
# the script builds them in BUILD_DIR (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
out=${1:-$build}
pictures=(window-at-rest.png window-options.png window-running.png window-finished.png
          window-results.png window-results-log.png)

renderer=${OLVEK_RENDER_WINDOW:-}
cli=${OLVEK_MERGE_CLI:-}
if [ -z "$renderer" ] || [ -z "$cli" ]; then
  cmake --build "$build" --target olvek-render-window olvek-merge-cli >/dev/null
  renderer=${renderer:-$build/tests/olvek-render-window}
  cli=${cli:-$build/bin/olvek-merge-cli}
fi
if ! fc-list :lang=zh-cn family | grep -q .; then
  echo "render-window.sh: no font for Chinese text; run scripts/setup.sh (fonts-wqy-microhei)" >&2
  exit 1
fi

work=$(mktemp -d)
trap '"$root/scripts/mariadb.sh" stop "$work/mariadb" >/dev/null; rm -rf "$work"' EXIT
"$root/scripts/mariadb.sh" start "$work/mariadb" >/dev/null
set -a; . "$work/mariadb/env"; set +a
"$root/scripts/demo-partitions.sh" "$work" "$cli"

mkdir -p "$out"
for picture in "${pictures[@]}"; do rm -f "$out/$picture"; done
QT_QPA_PLATFORM=offscreen "$renderer" "$out" "$work/main/" "$work/sub2/" "$work/sub3/"
for picture in "${pictures[@]}"; do
  size=$(stat -c %s "$out/$picture")
  if [ "$size" -lt 20000 ]; then
    echo "render-window.sh: $out/$picture is only $size bytes: the window did not render" >&2
    exit 1
  fi
done
