#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Byte order and lane widths must not change a single output byte: cross-builds
# the portable tools for aarch64 and big-endian s390x, runs them under
# qemu-user, and requires output byte-equal to the native tools' on
#   - the image of all 2^24 colours (4096x4096, every R,G,B once): lumasplit
#     in every mode, and lumamerge (image and listing) on that image itself
#     (every Y,Cb,Cr triple) and on the native -freq 1 and -freq 3 outputs;
#   - the colours where an integer kernel must defer to doubles, at every place
#     of runs of two and four, in every mode;
#   - small random images with odd widths, so every kernel's tail runs, through
#     files and through pipes.
# Prints each mismatch with cmp's first differing byte and exits non-zero.
#
#   scripts/cross-check.sh [PREFIX]    (build dirs PREFIX-native, PREFIX-aarch64,
#                                       PREFIX-s390x; default build-cross)
#
# Needs g++-aarch64-linux-gnu, g++-s390x-linux-gnu and qemu-user (Debian).
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${1:-build-cross}
arches=(aarch64 s390x)
start=$(date +%s)

# Configure and build quietly; show the log only when a step fails.
build() {
    local dir=$1 log=$1/build.log
    shift
    mkdir -p "$dir"
    if ! { cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DLUMA_TESTS=OFF -DLUMA_WERROR=ON "$@" &&
           cmake --build "$dir" -j"$(nproc)" --target lumasplit lumamerge; } > "$log" 2>&1; then
        cat "$log" >&2
        echo "cross-check: building $dir failed" >&2
        exit 1
    fi
}
echo "=== cross-check: building native, ${arches[*]}"
build "$prefix-native"
for arch in "${arches[@]}"; do
    # LUMA_SIMD=OFF: only the portable kernels, whatever the target offers.
    build "$prefix-$arch" --toolchain "cmake/toolchains/$arch-linux-gnu.cmake" -DLUMA_SIMD=OFF
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The inputs, shared with windows-check.sh.
python3 scripts/check-images.py "$tmp"

native=$prefix-native/bin
# run_case NAME file|pipe INPUT TOOL ARGS...: runs TOOL natively on INPUT,
# keeping its output as NAME.native, then on every cross build, comparing.
# A pipe case reads and writes through cat instead of the files themselves.
failures=0
runs=0
run_case() {
    local name=$1 how=$2 input=$3 tool=$4
    shift 4
    local ref=$tmp/$name.native
    run_one "$how" "$input" "$ref" "$native/$tool" "$@" || { echo "FAIL $name: native run failed" >&2; failures=$((failures + 1)); return; }
    # The cross builds run side by side: qemu is what takes the time.
    local arch out pids=()
    for arch in "${arches[@]}"; do
        run_one "$how" "$input" "$tmp/$name.$arch" "qemu-$arch" "$prefix-$arch/bin/$tool" "$@" &
        pids+=($!)
    done
    local i=0
    for arch in "${arches[@]}"; do
        out=$tmp/$name.$arch
        runs=$((runs + 1))
        if ! wait "${pids[i]}"; then
            echo "FAIL $name on $arch: the run failed" >&2
            failures=$((failures + 1))
        elif ! cmp "$ref" "$out" >&2; then
            echo "FAIL $name on $arch: output differs from native ($(stat -c %s "$ref") bytes native, $(stat -c %s "$out") on $arch)" >&2
            failures=$((failures + 1))
        fi
        rm -f "$out"
        i=$((i + 1))
    done
}
run_one() {
    local how=$1 input=$2 output=$3
    shift 3
    if [ "$how" = file ]; then
        "$@" < "$input" > "$output"
    else
        cat "$input" | "$@" | cat > "$output"
    fi
}

echo "=== cross-check: all 2^24 colours"
for f in 1 2 3; do
    run_case "all-split$f" file "$tmp/all.ppm" lumasplit -freq "$f"
done
run_case all-merge file "$tmp/all.ppm" lumamerge
for f in 1 3; do
    run_case "all-split$f-merge" file "$tmp/all-split$f.native" lumamerge
done

echo "=== cross-check: colours at a boundary, inside runs"
for f in 1 2 3; do
    run_case "boundary-split$f" file "$tmp/boundary-runs.ppm" lumasplit -freq "$f"
done

echo "=== cross-check: odd widths"
for img in "$tmp"/odd-*.ppm; do
    base=$(basename "$img" .ppm)
    for f in 1 2 3; do
        run_case "$base-split$f" file "$img" lumasplit -freq "$f"
    done
    run_case "$base-split1-pipe" pipe "$img" lumasplit -freq 1
    run_case "$base-merge" file "$img" lumamerge
    run_case "$base-merge-pipe" pipe "$img" lumamerge
    run_case "$base-split2-merge" file "$tmp/$base-split2.native" lumamerge
done

elapsed=$(( $(date +%s) - start ))
if [ "$failures" -ne 0 ]; then
    echo "cross-check: $failures of $runs cross runs differ from native or failed (${elapsed}s)" >&2
    exit 1
fi
echo "cross-check: $runs cross runs byte-equal to native on ${arches[*]} (${elapsed}s)"
