#!/usr/bin/env bash
# Builds and tests every configuration the project must pass: GCC, Clang,
# x86-64-v3 (FMA available), ASan+UBSan, then the whole-program tests under
# valgrind memcheck and a fuzzing run of every fuzz target.
# Usage: scripts/check-all-builds.sh [PREFIX]   (build dirs PREFIX-<name>)
# FUZZ_SECONDS (default 20) is the time for each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${1:-build-check}
jobs=$(nproc)
for preset in default clang fma asan; do
  dir="$prefix-$preset"
  echo "=== $preset ($dir)"
  cmake --preset "$preset" -B "$dir" > /dev/null
  cmake --build "$dir" -j "$jobs" > /dev/null
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure | tail -n 3
done
echo "=== valgrind ($prefix-default)"
scripts/valgrind-tool-tests.sh "$prefix-default"
echo "=== fuzz ($prefix-fuzz)"
scripts/fuzz.sh "${FUZZ_SECONDS:-20}" "$prefix-fuzz"
