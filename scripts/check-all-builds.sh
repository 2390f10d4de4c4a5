#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and tests every configuration the project must pass: GCC, Clang,
# x86-64-v3 (FMA available), the portable kernels alone, ASan+UBSan, then the
# whole-program tests under valgrind memcheck, a fuzzing run of every fuzz
# target, and the portable tools cross-built for aarch64 and s390x.
# Usage: scripts/check-all-builds.sh [PREFIX]   (build dirs PREFIX-<name>)
# FUZZ_SECONDS (default 20) is the time for each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${1:-build-check}
jobs=$(nproc)
for preset in default clang fma portable asan; do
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
echo "=== cross ($prefix-cross)"
scripts/cross-check.sh "$prefix-cross"
