#!/usr/bin/env bash
# Configures and builds the project into BUILD_DIR (default: build/): every
# target, or only those named with --target (and what they need). Other
# arguments go to CMake's configure step.
#
#   scripts/build.sh [--target NAME]... [CMAKE_ARGUMENT]...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
targets=()
configure=()
while [ $# -gt 0 ]; do
  case $1 in
    --target) targets+=(--target "$2"); shift 2 ;;
    *) configure+=("$1"); shift ;;
  esac
done
cmake -S "$root" -B "$build" -G Ninja "${configure[@]}" >/dev/null
cmake --build "$build" "${targets[@]}"
