#!/usr/bin/env bash
# Sets everything up and runs every test: installs missing packages, builds,
# and runs the CTest suite (which starts and stops its own throwaway MariaDB).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
cd "${BUILD_DIR:-$root/build}"
# Database tests must fail, never skip, when their server is missing.
export OLVEK_REQUIRE_TEST_DB=1
ctest --output-on-failure --timeout 1200 "$@"
