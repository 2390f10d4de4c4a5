#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a temporary prefix and builds the library's examples
# against it as a program outside the project would, then checks that they
# write what the tools write:
#   readme_c        the README's C example, built with pkg-config, prints what
#                   the README shows after it;
#   c_pkg_config    examples/rgb_to_ycc.c built with pkg-config, against the
#                   shared library and fully static;
#   c_find_package  the same program built by examples/CMakeLists.txt, which
#                   finds the library with find_package(luma CONFIG);
#   python          examples/ycc.py imports the installed lumaycc module and
#                   checks its arrays against the tools; the README's Python
#                   lines are those of ycc.py.
# Both C builds must write `lumasplit -freq 1`'s bytes on each image below,
# and fail, with nothing on standard output, where lumasplit fails.
#
# usage: examples_test.sh CMAKE BUILDDIR SOURCEDIR CASE
# Exit status 77 (a skip) when a C compiler, pkg-config, or a python3 with
# numpy is missing, or the build has no lumaycc (LUMA_PYTHON off).
set -euo pipefail
cmake=$1
build=$(cd "$2" && pwd)
src=$(cd "$3" && pwd)
case=$4
export LC_ALL=C.UTF-8

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL ($case): $*" >&2; exit 1; }
skip() { echo "skipped: $*"; exit 77; }
need() { for t; do command -v "$t" > /dev/null || skip "$t is not installed"; done; }

readme_block() {
    awk -v mark="<!-- test: $1 -->" '
        $0 == mark { state = 1; next }
        state == 1 && /^```/ { state = 2; next }
        state == 2 && /^```/ { exit }
        state == 2 { print }' "$src/README.md"
}

prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" > "$work/install.log" || { cat "$work/install.log"; fail "install failed"; }
lumasplit=$build/bin/lumasplit

# pkg-config finds only the installed prefix's luma.pc.
with_pkg_config() {
    need pkg-config
    local pc
    pc=$(find "$prefix" -name luma.pc)
    [ -n "$pc" ] || fail "no luma.pc under $prefix"
    export PKG_CONFIG_PATH=${pc%/luma.pc} PKG_CONFIG_LIBDIR=
    libdir=$(pkg-config --variable=libdir luma)
    [ -f "$libdir/libluma.so.1" ] || fail "pkg-config's libdir $libdir has no libluma.so.1"
}

# A deterministic noise raster of N bytes, written as binary (a small LCG).
noise() {
    local n=$1 x=$2 i out=
    for ((i = 0; i < n; i++)); do
        x=$(((x * 1103515245 + 12345) & 0x7fffffff))
        printf -v out '%s\\%03o' "$out" $(((x >> 16) & 255))
    done
    printf "$out"
}

# The images: the sample, noise of odd widths (one of them past the width of
# a vector block), the smallest images, and headers that the tools' rules
# read in their own way.
mkdir "$work/in"
cp "$src/samples/edges.ppm" "$work/in/edges.ppm"
{ printf 'P6\n37 5\n255\n'; noise $((3 * 37 * 5)) 1; } > "$work/in/noise-37x5.ppm"
{ printf 'P6\n131 3\n255\n'; noise $((3 * 131 * 3)) 2; } > "$work/in/noise-131x3.ppm"
printf 'P6\n1 1\n255\n\310\144\062' > "$work/in/one-pixel.ppm"
printf 'P6\n0 0\n255\n' > "$work/in/empty-0x0.ppm"
printf 'P6\n7 0\n255\n' > "$work/in/empty-7x0.ppm"
{ printf 'P6\n# two comment lines\n#\n5 3\n255\n'; noise 45 3; printf 'after the raster'; } > "$work/in/comments.ppm"
{ printf 'P6\r\n3 1\r\n255\r\n'; noise 9 4; } > "$work/in/crlf.ppm"
{ printf 'P6 4 2 255\n5 1\n255\n'; noise 15 5; } > "$work/in/one-line-header.ppm"
printf 'P6\n  4   2 and more\nmaxval ignored\n%024d' 0 > "$work/in/loose-size-line.ppm"
# Inputs that lumasplit refuses.
mkdir "$work/bad"
: > "$work/bad/empty"
printf 'P6\n4 4\n' > "$work/bad/header-cut"
printf 'P6\n4 4\n255\nshort' > "$work/bad/raster-cut"
printf '\211PNG\r\n\032\n\0\0\0\rIHDR' > "$work/bad/png"
printf 'P6\n-4 2\n255\n' > "$work/bad/negative-width"
printf 'P6\nwide\n255\n' > "$work/bad/no-size"

# The program writes lumasplit -freq 1's bytes on every image, and fails
# like lumasplit (a status, one line on standard error, nothing on
# standard output) on every bad input.
check_program() {
    local program=$1 f
    for f in "$work"/in/*; do
        "$lumasplit" -freq 1 < "$f" > "$work/want" || fail "lumasplit refused ${f##*/}"
        "$program" < "$f" > "$work/got" 2> "$work/err" || fail "${program##*/} failed on ${f##*/}: $(cat "$work/err")"
        cmp "$work/got" "$work/want" || fail "${program##*/} and lumasplit -freq 1 differ on ${f##*/}"
    done
    for f in "$work"/bad/*; do
        if "$lumasplit" -freq 1 < "$f" > /dev/null 2>&1; then fail "lumasplit accepts ${f##*/}"; fi
        if "$program" < "$f" > "$work/got" 2> "$work/err"; then fail "${program##*/} accepts ${f##*/}"; fi
        [ ! -s "$work/got" ] || fail "${program##*/} wrote to standard output on ${f##*/}"
        [ "$(wc -l < "$work/err")" -eq 1 ] && grep -q '^rgb_to_ycc: .' "$work/err" \
            || fail "${program##*/} on ${f##*/} did not write one line of reason: $(cat "$work/err")"
    done
}

# Linked against the shared library: it needs libluma.so.1 and finds no
# other copy of the library's functions in itself.
check_shared() {
    need readelf
    readelf -d "$1" | grep -q 'NEEDED.*\[libluma\.so\.1\]' || fail "${1##*/} does not load libluma.so.1"
    if readelf -Ws "$1" | awk '$7 != "UND"' | grep -q ' luma_rgb_to_ycc$'; then
        fail "${1##*/} holds luma_rgb_to_ycc itself"
    fi
}

case $case in
readme_c)
    need cc
    with_pkg_config
    readme_block library_c > "$work/example.c"
    [ -s "$work/example.c" ] || fail "README.md has no block marked library_c"
    # shellcheck disable=SC2046 # pkg-config's flags are words
    cc -std=c99 -Wall -Wextra -Wpedantic -Werror -o "$work/example" "$work/example.c" \
        $(pkg-config --cflags --libs luma) || fail "the README's C example does not build"
    printed=$(LD_LIBRARY_PATH=$libdir "$work/example") || fail "the README's C example failed"
    want=$(readme_block "library_c output")
    [ "$printed" = "$want" ] || fail "printed:"$'\n'"$printed"$'\n'"README shows:"$'\n'"$want"
    # The numbers it prints are what lumasplit -freq 2 writes for that row.
    read -r y0 cb0 cr0 y1 cb1 cr1 < <(printf 'P6\n2 1\n255\n\377\0\0\0\0\377' | "$lumasplit" -freq 2 \
        | tail -c 6 | od -An -tu1)
    [ "$(sed -n 2,3p <<< "$printed" | grep -o '[0-9][0-9]*' | tr '\n' ' ')" = "$y0 $cb0 $cr0 $y1 $cb1 $cr1 " ] \
        || fail "lumasplit -freq 2 makes that row $y0 $cb0 $cr0 $y1 $cb1 $cr1"
    ;;
c_pkg_config)
    need cc
    with_pkg_config
    flags=(-std=c99 -Wall -Wextra -Wpedantic -Werror)
    # shellcheck disable=SC2046 # pkg-config's flags are words
    cc "${flags[@]}" -o "$work/rgb_to_ycc" "$src/examples/rgb_to_ycc.c" $(pkg-config --cflags --libs luma) \
        || fail "rgb_to_ycc.c does not build with pkg-config"
    check_shared "$work/rgb_to_ycc"
    # Static: luma.pc's private libraries are all the static library needs.
    # shellcheck disable=SC2046
    cc "${flags[@]}" -static -o "$work/rgb_to_ycc_static" "$src/examples/rgb_to_ycc.c" \
        $(pkg-config --static --cflags --libs luma) || fail "rgb_to_ycc.c does not link statically with pkg-config"
    readelf -d "$work/rgb_to_ycc_static" | grep -q NEEDED && fail "the static rgb_to_ycc loads shared libraries"
    LD_LIBRARY_PATH=$libdir check_program "$work/rgb_to_ycc"
    check_program "$work/rgb_to_ycc_static"
    ;;
c_find_package)
    need cc
    "$cmake" -S "$src/examples" -B "$work/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS="-Wall -Wextra -Wpedantic -Werror" > "$work/configure.log" 2>&1 \
        || { cat "$work/configure.log"; fail "examples/CMakeLists.txt does not configure against $prefix"; }
    "$cmake" --build "$work/build" > "$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the examples do not build"; }
    grep -q "^luma_DIR:PATH=$prefix/" "$work/build/CMakeCache.txt" || fail "find_package found another luma"
    check_shared "$work/build/rgb_to_ycc"
    # A C program linked with libluma.a needs no C++ runtime.
    if readelf -d "$work/build/rgb_to_ycc_static" | grep -Eq 'NEEDED.*\[lib(stdc\+\+|gcc_s)'; then
        fail "rgb_to_ycc_static, a C program linked with libluma.a, loads the C++ runtime"
    fi
    # The executable finds the library through its run path, set by CMake.
    check_program "$work/build/rgb_to_ycc"
    check_program "$work/build/rgb_to_ycc_static"
    ;;
python)
    python=
    for py in /usr/bin/python3 "$(command -v python3 || true)"; do
        if [ -x "$py" ] && "$py" -c 'import numpy' 2> /dev/null; then python=$py; break; fi
    done
    [ -n "$python" ] || skip "no python3 with numpy (Debian: python3-numpy)"
    package=$(find "$prefix" -name __init__.py -path '*/lumaycc/*')
    [ -n "$package" ] || skip "lumaycc is not installed: the build is configured without LUMA_PYTHON"
    # The installed package alone, away from the source and build trees, and
    # found where Python looks under a prefix of one's own (as ~/.local is
    # the user's): its user site, with no PYTHONPATH.
    unset PYTHONPATH
    export PYTHONUSERBASE=$prefix
    (cd "$work" && "$python" -c 'import lumaycc, os, sys; sys.exit(not lumaycc.__file__.startswith(os.environ["PYTHONUSERBASE"]))') \
        || fail "lumaycc is not imported from $prefix's user site (installed as $package)"
    "$python" "$src/examples/ycc.py" --bin "$build/bin" "$work"/in/*.ppm > "$work/out" \
        || { cat "$work/out"; fail "ycc.py failed or found differences"; }
    cat "$work/out"
    # One line for each image, the random array, its sub-rectangle and its BGR view.
    n=$(ls "$work"/in/*.ppm | wc -l)
    [ "$(grep -c "the tools' bytes in every mode and back" "$work/out")" -eq $((n + 3)) ] \
        || fail "ycc.py did not check every image"
    # An image it cannot use is one line naming it, and status 1.
    printf 'P6\n4 4\n255\nab' > "$work/short.ppm"
    for bad in "$work/missing.ppm" "$src/README.md" "$work" "$work/short.ppm"; do
        status=0
        "$python" "$src/examples/ycc.py" --bin "$build/bin" "$bad" > /dev/null 2> "$work/err" || status=$?
        [ "$status" -eq 1 ] && [ "$(wc -l < "$work/err")" -eq 1 ] && grep -q "^ycc.py: $bad: " "$work/err" \
            || { cat "$work/err"; fail "ycc.py $bad: status $status, or not one line naming it"; }
    done
    # The README shows lines of ycc.py as they are there.
    readme_block library_python > "$work/readme.py"
    [ -s "$work/readme.py" ] || fail "README.md has no block marked library_python"
    "$python" - "$work/readme.py" "$src/examples/ycc.py" << 'EOF' || fail "the README's Python lines are not those of examples/ycc.py"
import sys
shown, whole = (open(p).read() for p in sys.argv[1:])
sys.exit(0 if shown in whole else 1)
EOF
    ;;
*)
    fail "no such case"
    ;;
esac
echo "ok: $case"
