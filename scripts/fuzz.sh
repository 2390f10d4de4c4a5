#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets (Clang, ASan and UBSan) and runs each of them
# for a while on a corpus seeded from the bad-input catalogue; any finding
# stops the run and fails the script, leaving the input in BUILD_DIR/artifacts.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET [BUILD_DIR [JOBS]]]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
build=${2:-build-fuzz}
jobs=${3:-1}
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMA_TESTS=OFF -DLUMA_FUZZ=ON -DLUMA_WERROR=ON > /dev/null
cmake --build "$build" -j "$(nproc)" --target read_fuzz lumasplit_fuzz lumamerge_fuzz fuzz_seeds > /dev/null
mkdir -p "$build/artifacts"
for target in read lumasplit lumamerge; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "=== fuzz $target: ${seconds}s"
  fork=()
  [ "$jobs" -gt 1 ] && fork=(-fork="$jobs")
  # The harness skips claims far beyond the input, so 2 GB of RSS or of one
  # allocation is a finding, not the cost of a big header.
  log="$build/fuzz-$target.log"
  if ! "$build/bin/${target}_fuzz" "${fork[@]}" -max_total_time="$seconds" -rss_limit_mb=2048 \
      -timeout=10 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
      "$corpus" "$build/fuzz/seeds/$target" > "$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "fuzz $target found a fault; the input is in $build/artifacts" >&2
    exit 1
  fi
  grep -E 'stat::number_of_executed_units|^#[0-9]+.*DONE' "$log" | tail -n 2
done
