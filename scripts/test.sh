#!/usr/bin/env bash
# Sets everything up and runs every test: installs missing packages, builds,
# runs the CTest suite (which starts and stops its own throwaway MariaDB), then
# the same suite under the sanitizers and every fuzzer for a bounded time
# (scripts/test-sanitizers.sh). Extra arguments go to the first suite's ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
started=$SECONDS
"$root/scripts/build.sh"
ctest --test-dir "${BUILD_DIR:-$root/build}" --output-on-failure --timeout 1200 "$@"
echo "Stage: build and test suite took $((SECONDS - started)) s"
"$root/scripts/test-sanitizers.sh"
