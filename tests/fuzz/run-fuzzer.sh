#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time:
#   run-fuzzer.sh FUZZER SECONDS SEED_CORPUS WORK_DIR [libFuzzer options...]
# New inputs go to WORK_DIR/corpus (the seed corpus is only read), crashing
# inputs to WORK_DIR/crash-*. A dictionary beside the seed corpus
# (corpus/<target>.dict) is used when present.
set -euo pipefail
fuzzer=$1 seconds=$2 seeds=$3 work=$4
shift 4
mkdir -p "$work/corpus"
options=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1
         -artifact_prefix="$work/")
[ -f "$seeds.dict" ] && options+=(-dict="$seeds.dict")
exec "$fuzzer" "${options[@]}" "$@" "$work/corpus" "$seeds"
