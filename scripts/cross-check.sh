#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Byte order, lane widths and the width of size_t must not change a single
# output byte: cross-builds the portable tools for aarch64, big-endian s390x,
# 32-bit x86 (i686) and 32-bit Arm (armhf), runs them (under qemu-user, but
# i686, which the x86-64 kernel runs itself), and requires output byte-equal
# to the native tools' on
#   - the image of all 2^24 colours (4096x4096, every R,G,B once): lumasplit
#     in every mode, and lumamerge (image and listing) on that image itself
#     (every Y,Cb,Cr triple) and on the native -freq 1 and -freq 3 outputs;
#   - the colours where an integer kernel must defer to doubles, at every place
#     of runs of two and four, in every mode;
#   - small random images with odd widths, so every kernel's tail runs, through
#     files and through pipes.
# On the two 32-bit targets it first builds and passes the tests for the
# target (i686: all but the documentation's; armhf, under qemu: the
# library's), and on i686 it carries a sparse file of over 4 GiB, three
# images one after another, through lumasplit (checksums compared), and
# requires an image of 4.8 GB, whose raster no 32-bit address space holds,
# to be refused as too large.
# Prints each mismatch with cmp's first differing byte and exits non-zero.
#
#   scripts/cross-check.sh [PREFIX]    (build dirs PREFIX-native, PREFIX-ARCH;
#                                       default build-cross)
#
# Needs g++-aarch64-linux-gnu, g++-s390x-linux-gnu, g++-i686-linux-gnu,
# g++-arm-linux-gnueabihf, libgtest-dev and qemu-user (Debian).
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${1:-build-cross}
arches=(aarch64 s390x i686 armhf)
declare -A toolchain=([aarch64]=aarch64-linux-gnu [s390x]=s390x-linux-gnu [i686]=i686-linux-gnu
                      [armhf]=arm-linux-gnueabihf)
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
start=$(date +%s)

# run_on ARCH PROGRAM ARGS...: runs a program built for ARCH.
run_on() {
    local arch=$1
    shift
    case $arch in
    i686) "$@" ;;  # linked to load the toolchain's C library, on the host's kernel
    armhf) qemu-arm -L /usr/arm-linux-gnueabihf "$@" ;;
    *) qemu-"$arch" "$@" ;;
    esac
}

# Configure and build quietly; show the log only when a step fails. The
# targets are the two tools, or everything where "$targets" is empty.
targets="lumasplit lumamerge"
build() {
    local dir=$1 log=$1/build.log
    shift
    mkdir -p "$dir"
    # shellcheck disable=SC2086
    if ! { cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DLUMA_TESTS=OFF -DLUMA_WERROR=ON "$@" &&
           cmake --build "$dir" -j"$jobs" ${targets:+--target $targets}; } > "$log" 2>&1; then
        cat "$log" >&2
        echo "cross-check: building $dir failed" >&2
        exit 1
    fi
}
echo "=== cross-check: building native, ${arches[*]} (at $(( $(date +%s) - start ))s)"
build "$prefix-native"
for arch in "${arches[@]}"; do
    # LUMA_SIMD=OFF: only the portable kernels, whatever the target offers.
    # The 32-bit targets build their tests too, with GoogleTest from source:
    # i686 all of them, armhf the library's, which are what it runs.
    case $arch in
    i686) targets= build "$prefix-$arch" --toolchain "cmake/toolchains/${toolchain[$arch]}.cmake" -DLUMA_SIMD=OFF \
              -DLUMA_TESTS=ON -DLUMA_DOC_TESTS=OFF ;;
    armhf) targets="lumasplit lumamerge library_tests library_caller_test luma luma_static" \
               build "$prefix-$arch" --toolchain "cmake/toolchains/${toolchain[$arch]}.cmake" -DLUMA_SIMD=OFF \
               -DLUMA_TESTS=ON -DLUMA_DOC_TESTS=OFF ;;
    *) build "$prefix-$arch" --toolchain "cmake/toolchains/${toolchain[$arch]}.cmake" -DLUMA_SIMD=OFF ;;
    esac
done

# The tests on the 32-bit targets, where size_t and pointers have 32 bits.
# Under qemu-arm the exhaustive kernel tests would take minutes: there the
# library's tests run, which convert every colour through each call.
failures=0
runs=0
for arch in i686 armhf; do
    echo "=== cross-check: tests on $arch (at $(( $(date +%s) - start ))s)"
    filter=()
    [ "$arch" = armhf ] && filter=(-R '^library')
    if ! ctest --test-dir "$prefix-$arch" -j"$jobs" "${filter[@]}" > "$prefix-$arch/ctest.log" 2>&1; then
        grep -E "Failed|\*\*\*|tests passed" "$prefix-$arch/ctest.log" >&2
        echo "FAIL tests on $arch (log: $prefix-$arch/ctest.log)" >&2
        failures=$((failures + 1))
    else
        grep "tests passed" "$prefix-$arch/ctest.log"
    fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The inputs, shared with windows-check.sh.
python3 scripts/check-images.py "$tmp"

native=$prefix-native/bin
# run_case NAME file|pipe INPUT TOOL ARGS...: runs TOOL natively on INPUT,
# keeping its output as NAME.native, then on every cross build, comparing.
# A pipe case reads and writes through cat instead of the files themselves.
run_case() {
    local name=$1 how=$2 input=$3 tool=$4
    shift 4
    local ref=$tmp/$name.native
    run_one "$how" "$input" "$ref" "$native/$tool" "$@" || { echo "FAIL $name: native run failed" >&2; failures=$((failures + 1)); return; }
    # The cross builds run side by side: qemu is what takes the time.
    local arch out pids=()
    for arch in "${arches[@]}"; do
        run_one "$how" "$input" "$tmp/$name.$arch" run_on "$arch" "$prefix-$arch/bin/$tool" "$@" &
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

echo "=== cross-check: all 2^24 colours (at $(( $(date +%s) - start ))s)"
for f in 1 2 3; do
    run_case "all-split$f" file "$tmp/all.ppm" lumasplit -freq "$f"
done
run_case all-merge file "$tmp/all.ppm" lumamerge
for f in 1 3; do
    run_case "all-split$f-merge" file "$tmp/all-split$f.native" lumamerge
done

echo "=== cross-check: colours at a boundary, inside runs (at $(( $(date +%s) - start ))s)"
for f in 1 2 3; do
    run_case "boundary-split$f" file "$tmp/boundary-runs.ppm" lumasplit -freq "$f"
done

echo "=== cross-check: odd widths (at $(( $(date +%s) - start ))s)"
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

# Files past 4 GiB on i686: two images of 2.1 GB (near the largest raster
# a 32-bit address space can hold), sparse, then a small one, each read by a
# run of its own from the offset where the last one left standard input; the
# file's size and every offset of the last image need 64 bits. The outputs
# are compared by checksum, never stored.
echo "=== cross-check: a file of over 4 GiB on i686 (at $(( $(date +%s) - start ))s)"
big=$tmp/big.ppm
printf 'P6\n20000 35000\n255\n' > "$big"
truncate -s +2100000000 "$big"
printf 'P6\n20000 35000\n255\n' >> "$big"
truncate -s +2100000000 "$big"
cat "$tmp/odd-37x5.ppm" >> "$big"
# three_images RUNNER...: lumasplit -freq 2 on the three, one after another.
three_images() {
    "$@" -freq 2 && "$@" -freq 2 && "$@" -freq 2
}
runs=$((runs + 1))
if ! want=$(three_images "$native/lumasplit" < "$big" | cksum); then
    echo "FAIL over 4 GiB: native run failed" >&2
    failures=$((failures + 1))
elif ! have=$(three_images run_on i686 "$prefix-i686/bin/lumasplit" < "$big" | cksum); then
    echo "FAIL over 4 GiB on i686: the run failed" >&2
    failures=$((failures + 1))
elif [ "$have" != "$want" ]; then
    echo "FAIL over 4 GiB on i686: checksum and size $have, native $want" >&2
    failures=$((failures + 1))
fi
rm -f "$big"
# A raster of 4.8 GB no 32-bit address space holds: refused by its size
# alone, as the header says it, though the file holds it whole.
huge=$tmp/huge.ppm
printf 'P6\n40000 40000\n255\n' > "$huge"
truncate -s +4800000000 "$huge"
runs=$((runs + 1))
status=0
said=$(run_on i686 "$prefix-i686/bin/lumasplit" -freq 1 < "$huge" 2>&1 > /dev/null) || status=$?
if [ "$status" -ne 1 ] || [ "$said" != "lumasplit: image of 40000x40000 pixels is too large to address" ]; then
    echo "FAIL 4.8 GB raster on i686: status $status, said: $said" >&2
    failures=$((failures + 1))
fi
rm -f "$huge"

elapsed=$(( $(date +%s) - start ))
if [ "$failures" -ne 0 ]; then
    echo "cross-check: $failures of $runs cross runs differ from native or failed (${elapsed}s)" >&2
    exit 1
fi
echo "cross-check: $runs cross runs byte-equal to native on ${arches[*]} (${elapsed}s)"
