#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The default configuration must run on a CPU without AVX2 even unoptimised,
# where every inline function is called out of line and a copy compiled for
# AVX2 could reach a portable caller: builds it at -O0 and runs the
# whole-program tests with every run of lumasplit and lumamerge under
# qemu-user emulating a CPU that lacks AVX2 (any AVX2 instruction is then an
# illegal instruction, and fails the test that ran it). The tests that run
# the tools through /bin/sh are left out: the shell would start them
# natively.
#
#   scripts/no-avx2-check.sh [BUILD_DIR]    (default build-noavx2)
#
# Needs qemu-user (Debian); QEMU_CPU_MODEL picks another CPU (default
# Westmere: SSE4.2, no AVX). CI runs it on four: Westmere, and SandyBridge
# (AVX without AVX2), where no AVX2 instruction may run; Haswell (AVX2
# without AVX-512) and "max" (everything qemu emulates: AVX2, and AVX-512
# once a qemu has it), where no AVX-512 instruction may run.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-noavx2}
cpu=${QEMU_CPU_MODEL:-Westmere}
start=$(date +%s)
command -v qemu-x86_64 > /dev/null || { echo "no-avx2-check: qemu-x86_64 not found (Debian: qemu-user)" >&2; exit 2; }
# qemu warns on standard error, the tools' own, of every feature of a named
# model that it cannot emulate (SandyBridge's x2apic, Haswell's TSX), and
# leaves it out: leave those out by name, so that the warnings go.
for feature in $(qemu-x86_64 -cpu "$cpu" /bin/true 2>&1 |
                     sed -n 's/.*requested feature: .*\.\([^. ]*\) \[bit [0-9]*\]$/\1/p' | sort -u); do
    cpu+=",-$feature"
done
if ! said=$(qemu-x86_64 -cpu "$cpu" /bin/true 2>&1) || [ -n "$said" ]; then
    echo "no-avx2-check: qemu-x86_64 -cpu $cpu does not run quietly: $said" >&2
    exit 2
fi
mkdir -p "$dir"
log=$dir/build.log
if ! { cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g" \
         -DLUMA_WERROR=ON -DLUMA_DOC_TESTS=OFF &&
       cmake --build "$dir" --target lumasplit lumamerge tool_tests; } > "$log" 2>&1; then
    cat "$log" >&2
    echo "no-avx2-check: building $dir failed" >&2
    exit 1
fi
grep -q '#define LUMA_X86_KERNELS 1' "$dir/generated/luma_config.h" ||
    { echo "no-avx2-check: $dir has no AVX2 kernels to keep apart" >&2; exit 1; }
echo "=== no-avx2-check: tool tests with the tools under qemu-x86_64 -cpu $cpu"
export LUMA_TOOL_WRAPPER="qemu-x86_64 -cpu $cpu"
shards=$(nproc)
[ "$shards" -gt 8 ] && shards=8
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
pids=()
for ((i = 0; i < shards; i++)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i "$dir/bin/tool_tests" --gtest_brief=1 \
        --gtest_filter='-RoundTrip.*:BadInput.ImagesAfterTheFirstAreLeftForTheNextReader' > "$logs/$i" 2>&1 &
    pids+=($!)
done
failed=0
for ((i = 0; i < shards; i++)); do
    wait "${pids[$i]}" || failed=1
    grep -v '^Running main' "$logs/$i" || true
done
echo "no-avx2-check: $([ "$failed" -eq 0 ] && echo passed || echo FAILED) in $(($(date +%s) - start)) s"
exit "$failed"
