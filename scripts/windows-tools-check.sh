#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The two tools built for 64-bit Windows must give Linux's bytes: cross-builds
# lumasplit and lumamerge with MinGW-w64 (warnings as errors), runs them under
# wine64 and requires
#   - every mode's output byte-equal to the Linux build's, from a file (read
#     by offset, on 1 and 4 threads) and from a pipe (read whole);
#   - a file's offset left just after the image, so that a second tool reads
#     the second image of one file, and a pipe read no further than its image;
#   - a file over 4 GiB (sparse: it takes no disk) read right to its end;
#   - a reader that stops early: status 1 and one line, "Broken pipe";
#   - output into the input file refused, the file untouched;
#   - messages that end in a bare "\n".
# Each check that fails is named; the exit status is then non-zero.
#
#   scripts/windows-tools-check.sh [PREFIX]   (build dirs PREFIX-linux and
#                                              PREFIX-mingw, the wine prefix
#                                              PREFIX-wine; default
#                                              build-windows-tools)
#
# Needs g++-mingw-w64-x86-64 and wine64 (Debian).
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${1:-build-windows-tools}
start=$(date +%s)
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64) || { echo "windows-tools-check: no wine64 (Debian: wine64)" >&2; exit 1; }

build() {
    local dir=$1 log=$1/build.log
    shift
    mkdir -p "$dir"
    if ! { cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMA_TESTS=OFF -DLUMA_WERROR=ON "$@" &&
           cmake --build "$dir" -j"${LUMA_JOBS:-6}" --target lumasplit lumamerge; } > "$log" 2>&1; then
        cat "$log" >&2
        echo "windows-tools-check: building $dir failed" >&2
        exit 1
    fi
}
echo "=== windows-tools-check: building for Linux and for Windows"
build "$prefix-linux"
build "$prefix-mingw" --toolchain cmake/toolchains/x86_64-w64-mingw32.cmake

export WINEPREFIX=$PWD/$prefix-wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=wineserver
mkdir -p "$WINEPREFIX"
"$wineserver" -p
"$wine" cmd /c exit > /dev/null 2>&1 || true  # creates the prefix, quietly
scratch=$(mktemp -d)
trap '"$wineserver" -k 2> /dev/null || true; rm -rf "$scratch"' EXIT

L=$PWD/$prefix-linux/bin
W=$PWD/$prefix-mingw/bin
split() { "$wine" "$W/lumasplit.exe" "$@"; }
merge() { "$wine" "$W/lumamerge.exe" "$@"; }
failures=0
check() {  # check NAME COMMAND...: the command must succeed
    local name=$1
    shift
    if "$@"; then
        echo "ok   $name"
    else
        echo "FAIL $name"
        failures=$((failures + 1))
    fi
}

# The sample, and a random image of several blocks for each thread.
python3 -c "
import random, sys
r = random.Random(7)
sys.stdout.buffer.write(b'P6\n2000 1500\n255\n' + r.randbytes(3 * 2000 * 1500))" > "$scratch/random.ppm"
for image in samples/edges.ppm "$scratch/random.ppm"; do
    name=$(basename "$image")
    for freq in 1 2 3; do
        "$L/lumasplit" -freq $freq < "$image" > "$scratch/want"
        for threads in 1 4; do
            check "lumasplit -freq $freq, $name, file, $threads threads" \
                cmp -s "$scratch/want" <(LUMA_THREADS=$threads split -freq $freq < "$image")
        done
        check "lumasplit -freq $freq, $name, pipe" cmp -s "$scratch/want" <(cat "$image" | split -freq $freq)
        "$L/lumamerge" < "$scratch/want" > "$scratch/want-merge"
        check "lumamerge after -freq $freq, $name, file" cmp -s "$scratch/want-merge" <(merge < "$scratch/want")
        check "lumamerge after -freq $freq, $name, pipe" cmp -s "$scratch/want-merge" <(cat "$scratch/want" | merge)
    done
done

cat samples/edges.ppm "$scratch/random.ppm" > "$scratch/two.ppm"
printf 'the rest' >> "$scratch/two.ppm"
{ "$L/lumasplit" -freq 1; "$L/lumasplit" -freq 2; cat; } < "$scratch/two.ppm" > "$scratch/want"
check "two images in one file, then the rest" cmp -s "$scratch/want" <({ split -freq 1; split -freq 2; cat; } < "$scratch/two.ppm")
check "two images in one pipe, then the rest" \
    cmp -s "$scratch/want" <(cat "$scratch/two.ppm" | { split -freq 1; split -freq 2; cat; })

# 40000 x 36000: 4.32 GB of raster, zeros but for its last 120000 bytes.
python3 -c "
import random
header = b'P6\n40000 36000\n255\n'
with open('$scratch/big.ppm', 'wb') as f:
    f.write(header)
    f.seek(len(header) + 3 * 40000 * 36000 - 120000)
    f.write(random.Random(9).randbytes(120000))"
check "a file over 4 GiB, read to its end" \
    cmp -s <("$L/lumasplit" -freq 2 < "$scratch/big.ppm" | tail -c 200000) <(split -freq 2 < "$scratch/big.ppm" | tail -c 200000)
rm -f "$scratch/big.ppm"

early() {
    local status
    status=$({ "$wine" "$W/$1.exe" "${@:2}" < "$scratch/random.ppm" 2> "$scratch/err"; echo $? > "$scratch/status"; } |
             head -c 10 > /dev/null; cat "$scratch/status")
    [ "$status" = 1 ] && cmp -s "$scratch/err" <(printf '%s: cannot write output: Broken pipe\n' "$1")
}
check "lumasplit, reader stops early: status 1, one line" early lumasplit -freq 1
check "lumamerge, reader stops early: status 1, one line" early lumamerge

cp samples/edges.ppm "$scratch/same.ppm"
same() {
    ! split -freq 1 < "$scratch/same.ppm" 1<> "$scratch/same.ppm" 2> "$scratch/err" &&
        cmp -s "$scratch/err" <(printf 'lumasplit: standard output is the input file itself; write the output to another file\n') &&
        cmp -s "$scratch/same.ppm" samples/edges.ppm
}
check "output into the input file is refused" same
check "a message ends in a bare newline" \
    cmp -s <(printf 'lumasplit: input is empty; expected a binary PPM (P6) image on standard input\n') \
    <(split -freq 1 < /dev/null 2>&1)
check "--version ends in a bare newline" cmp -s <("$L/lumasplit" --version) <(split --version)

echo "=== windows-tools-check: $failures failures, $(($(date +%s) - start)) s"
[ "$failures" -eq 0 ]
