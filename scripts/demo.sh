#!/usr/bin/env bash
# Sets everything up and runs the main job: installs missing packages, builds
# and runs the demo merge.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
echo "Built into ${BUILD_DIR:-$root/build}; the demo merge arrives with the command-line front end."
