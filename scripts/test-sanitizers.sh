#!/usr/bin/env bash
# The CTest suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# (ASAN_BUILD_DIR, default build-asan/), then every libFuzzer target for a
# bounded time (FUZZ_BUILD_DIR, default build-fuzz/, built with clang). Any
# sanitizer report fails its test. Leak reports whose stacks lie in
# third-party libraries are suppressed by tests/sanitizers/lsan.supp.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
asan=${ASAN_BUILD_DIR:-$root/build-asan}
fuzz=${FUZZ_BUILD_DIR:-$root/build-fuzz}

export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

started=$SECONDS
cmake -S "$root" -B "$asan" -G Ninja -DOLVEK_SANITIZE=ON -DOLVEK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$asan"
ctest --test-dir "$asan" --output-on-failure --timeout 1200
echo "Stage: sanitizer build and test suite took $((SECONDS - started)) s"

started=$SECONDS
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -G Ninja -DOLVEK_FUZZ=ON \
    -DOLVEK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$fuzz" --target olvek_fuzzers
ctest --test-dir "$fuzz" --label-regex fuzz --parallel 2 --output-on-failure
echo "Stage: fuzzer build and runs took $((SECONDS - started)) s"
