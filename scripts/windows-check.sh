#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Windows must give Linux's bytes: cross-builds the library and the tools for
# 64-bit Windows with MinGW-w64 (warnings as errors), runs them under wine64,
# and requires
#   - the library's tests and the tools' (tests/*_tool_test.cpp and the
#     bad-input catalogue) to pass, through CMake's cross-compiling emulator,
#     one wine process per test program (or share of one). tests/CMakeLists.txt leaves out, by a
#     gtest filter, the cases that need what Windows lacks: the help's failed
#     writes (/dev/full, preloaded faults), images left for the next reader
#     (a POSIX shell) and a terminal on standard input; the pipelines and
#     the streams' tests (POSIX pipes, sockets, signals) are not built;
#   - its install components (library, development) to hold the DLL, the
#     import and static libraries, the header, pkg-config and CMake files,
#     and examples/ to build against them, with find_package and with
#     pkg-config --static, as C programs that load no C++ runtime, and to
#     write lumasplit -freq 1's bytes;
#   - the library's output byte-equal to the Linux build's on the image of
#     all 2^24 colours, the colours at the integer kernels' boundaries and
#     small odd widths (scripts/check-images.py, which cross-check.sh shares):
#     Y/Cb/Cr with chroma runs of 1, 2 and 4, and RGB with its listing from
#     the input and from the first and last of those;
#   - the tools' output byte-equal to the Linux tools' on those images and on
#     images whose rows end at and around the edges of the tools' blocks, in
#     every mode, from files and through pipes, and through lumamerge.
# Each output that differs is named; the exit status is then non-zero.
#
#   scripts/windows-check.sh [PREFIX]   (build dirs PREFIX-linux, PREFIX-mingw,
#                                        the wine prefix PREFIX-wine; default
#                                        build-windows)
#
# Needs g++-mingw-w64-x86-64, gcc-mingw-w64-x86-64, wine64, libgtest-dev
# (whose sources are built for Windows) and pkgconf (Debian).
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${1:-build-windows}
start=$(date +%s)
toolchain=cmake/toolchains/x86_64-w64-mingw32.cmake
linux=$prefix-linux
mingw=$prefix-mingw
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64) || { echo "windows-check: no wine64 (Debian: wine64)" >&2; exit 1; }

# Configure and build quietly; show the log only when a step fails.
build() {
    local dir=$1 targets=$2 log=$1/build.log
    shift 2
    mkdir -p "$dir"
    # shellcheck disable=SC2086 # the targets are words
    if ! { cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMA_DOC_TESTS=OFF -DLUMA_WERROR=ON "$@" &&
           cmake --build "$dir" -j"${LUMA_JOBS:-6}" --target $targets; } > "$log" 2>&1; then
        cat "$log" >&2
        echo "windows-check: building $dir failed" >&2
        exit 1
    fi
}
echo "=== windows-check: building for Linux and for Windows"
build "$linux" "library_outputs lumasplit lumamerge"
build "$mingw" "luma luma_static library_tests library_caller_test library_outputs lumasplit lumamerge tool_tests" \
    --toolchain "$toolchain"

# A wine prefix of our own, and one wine server kept up for the whole run:
# each program then starts in a fraction of a second instead of seconds.
export WINEPREFIX=$PWD/$prefix-wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=wineserver
mkdir -p "$WINEPREFIX"
"$wineserver" -p || true  # 2: one is up already for this prefix
tmp=$(mktemp -d)
trap '"$wineserver" -k 2> /dev/null || true; rm -rf "$tmp"' EXIT
"$wine" cmd /c exit 0 > /dev/null 2>&1 || true  # makes the prefix on the first run

failures=0
fail() {
    echo "FAIL $*" >&2
    failures=$((failures + 1))
}

echo "=== windows-check: the tests under wine"
if ! ctest --test-dir "$mingw" -j6 -R '^(library_tests|library\.caller|tool_tests\.[0-9]+)$' --output-on-failure \
        > "$tmp/ctest.log" 2>&1; then
    cat "$tmp/ctest.log" >&2
    fail "the tests under wine"
fi
grep -E "tests passed|tests failed" "$tmp/ctest.log"

echo "=== windows-check: install components and the examples"
install=$tmp/install
for component in library development; do
    cmake --install "$mingw" --prefix "$install" --component "$component" > /dev/null
done
for f in bin/libluma.dll lib/libluma.dll.a lib/libluma.a include/luma.h lib/pkgconfig/luma.pc \
         lib/cmake/luma/luma-config.cmake lib/cmake/luma/luma-config-version.cmake lib/cmake/luma/luma-targets.cmake; do
    [ -f "$install/$f" ] || fail "the library's components install no $f"
done
# Only the system's DLLs and the library's own.
imports() { x86_64-w64-mingw32-objdump -p "$1" | awk '/DLL Name:/ {print tolower($3)}' | sort -u | tr '\n' ' '; }
system_dlls=" kernel32.dll msvcrt.dll "
for dll in $(imports "$install/bin/libluma.dll"); do
    [[ $system_dlls == *" $dll "* ]] || fail "libluma.dll loads $dll"
done
examples=$tmp/examples
if cmake -S examples -B "$examples" -G Ninja --toolchain "$PWD/$toolchain" -DCMAKE_PREFIX_PATH="$install" \
        -DCMAKE_FIND_ROOT_PATH="$install" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="-Wall -Wextra -Wpedantic -Werror" > "$tmp/examples.log" 2>&1 &&
   cmake --build "$examples" >> "$tmp/examples.log" 2>&1; then
    # pkg-config with its --static flags (LUMA_STATIC, no C++ runtime) and a C compiler.
    # shellcheck disable=SC2046 # pkg-config's flags are words
    x86_64-w64-mingw32-gcc -std=c99 -Wall -Wextra -Wpedantic -Werror -static -o "$examples/rgb_to_ycc_pc.exe" \
        examples/rgb_to_ycc.c $(PKG_CONFIG_LIBDIR=$install/lib/pkgconfig pkg-config --define-prefix --static \
        --cflags --libs luma) >> "$tmp/examples.log" 2>&1 || { cat "$tmp/examples.log" >&2; fail "rgb_to_ycc.c does not link with pkg-config --static"; }
else
    cat "$tmp/examples.log" >&2
    fail "examples/ does not build against the Windows install"
fi
cp "$install/bin/libluma.dll" "$examples/"
[[ " $(imports "$examples/rgb_to_ycc.exe")" == *" libluma.dll "* ]] || fail "rgb_to_ycc.exe does not load libluma.dll"
for exe in rgb_to_ycc_static rgb_to_ycc_pc; do
    for dll in $(imports "$examples/$exe.exe"); do
        [[ $system_dlls == *" $dll "* ]] || fail "$exe.exe, a C program linked with libluma.a, loads $dll"
    done
done
"$linux/bin/lumasplit" -freq 1 < samples/edges.ppm > "$tmp/edges.linux"
for exe in rgb_to_ycc rgb_to_ycc_static rgb_to_ycc_pc; do
    "$wine" "$examples/$exe.exe" < samples/edges.ppm > "$tmp/edges.$exe" || fail "$exe.exe failed under wine"
    cmp "$tmp/edges.linux" "$tmp/edges.$exe" >&2 || fail "$exe.exe does not write lumasplit -freq 1's bytes"
done

echo "=== windows-check: the library on every colour, Linux and Windows"
images=$tmp/images
mkdir -p "$images"
python3 scripts/check-images.py "$images" --block-edges
inputs=("$images"/*.ppm)
# Each system's outputs are hashed and removed before the other's are made,
# so that at most one set (some 900 MB) is on disk at once.
# outputs_equal WHAT LINUX-COMMAND... -- WINDOWS-COMMAND...: each command
# writes its files into the directory $out; the two sets must be equal.
compared=0
out=$tmp/out
outputs_equal() {
    local what=$1 linux_run=() windows_run=()
    shift
    while [ "$1" != -- ]; do linux_run+=("$1"); shift; done
    shift
    windows_run=("$@")
    rm -rf "$out" && mkdir -p "$out"
    "${linux_run[@]}" > /dev/null || { fail "$what: the Linux run failed"; return; }
    (cd "$out" && sha256sum -- *) > "$tmp/sums"
    rm -rf "$out" && mkdir -p "$out"
    "${windows_run[@]}" > /dev/null || { fail "$what: the run under wine failed"; return; }
    local made mismatches
    made=$(find "$out" -type f | wc -l)
    mismatches=$(cd "$out" && sha256sum -c --quiet "$tmp/sums" 2>&1) || true
    if [ -n "$mismatches" ] || [ "$made" -ne "$(wc -l < "$tmp/sums")" ]; then
        echo "$mismatches" >&2
        fail "$what: Windows wrote $made files, Linux $(wc -l < "$tmp/sums"); those named above differ"
    fi
    compared=$((compared + made))
    rm -rf "$out"
}
outputs_equal "the library" "$linux/bin/library_outputs" "$out" "${inputs[@]}" \
    -- "$wine" "$mingw/bin/library_outputs.exe" "$out" "${inputs[@]}"
echo "windows-check: $compared library outputs byte-equal"

# tool_case NAME file|pipe INPUT TOOL ARGS...: the Linux tool's output on
# INPUT is kept as NAME.linux (an input for later cases); the Windows
# tool's must be the same bytes. A pipe case reads and writes through cat.
runs=0
tool_case() {
    local name=$1 how=$2 input=$3 tool=$4
    shift 4
    local ref=$tmp/$name.linux got=$tmp/$name.windows
    runs=$((runs + 1))
    run_one "$how" "$input" "$ref" "$linux/bin/$tool" "$@" || { fail "$name: the Linux run failed"; return; }
    if ! run_one "$how" "$input" "$got" "$wine" "$mingw/bin/$tool.exe" "$@"; then
        fail "$name: the run under wine failed"
    elif ! cmp "$ref" "$got" >&2; then
        fail "$name: Windows wrote $(stat -c %s "$got") bytes, Linux $(stat -c %s "$ref")"
    fi
    rm -f "$got"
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
echo "=== windows-check: the tools on every colour, Linux and Windows"
for f in 1 2 3; do
    tool_case "all-split$f" file "$images/all.ppm" lumasplit -freq "$f"
done
tool_case all-merge file "$images/all.ppm" lumamerge
rm -f "$tmp/all-merge.linux" "$tmp/all-split2.linux"
for f in 1 3; do
    tool_case "all-split$f-merge" file "$tmp/all-split$f.linux" lumamerge
    rm -f "$tmp/all-split$f.linux" "$tmp/all-split$f-merge.linux"
done
for f in 1 2 3; do
    tool_case "boundary-split$f" file "$images/boundary-runs.ppm" lumasplit -freq "$f"
done
echo "=== windows-check: the tools on odd widths and at the edges of blocks"
for img in "$images"/odd-*.ppm "$images"/edge-*.ppm; do
    base=$(basename "$img" .ppm)
    for f in 1 2 3; do
        tool_case "$base-split$f" file "$img" lumasplit -freq "$f"
    done
    tool_case "$base-split2-pipe" pipe "$img" lumasplit -freq 2
    tool_case "$base-merge" file "$img" lumamerge
    tool_case "$base-merge-pipe" pipe "$img" lumamerge
    tool_case "$base-split3-merge" file "$tmp/$base-split3.linux" lumamerge
done
echo "windows-check: $runs tool runs byte-equal"

elapsed=$(( $(date +%s) - start ))
if [ "$failures" -ne 0 ]; then
    echo "windows-check: $failures failures (${elapsed}s)" >&2
    exit 1
fi
echo "windows-check: Windows gives Linux's bytes (${elapsed}s)"
