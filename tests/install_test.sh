#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a temporary prefix, or packs and unpacks its Debian
# packages, and runs what was installed: both programs, man pages, completion,
# the documents; for the packages also lintian, their versions, what each of
# the three holds, and a program built against the library from them.
#
# usage: install_test.sh CMAKE CPACK BUILDDIR SOURCEDIR prefix|deb static|shared
# The last word says how the programs were linked with the C++ runtime
# (LUMA_STATIC_RUNTIME). Exit status 77 (a skip) for deb when dpkg-deb or
# lintian is missing.
set -euo pipefail
cmake=$1 cpack=$2
build=$(cd "$3" && pwd)
src=$(cd "$4" && pwd)
mode=$5 runtime=$6
# The version, from project() in CMakeLists.txt, the one place it is set.
version=$(sed -n 's/^project(lumasplit VERSION \([0-9][0-9.]*\) .*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || { echo "no version in CMakeLists.txt" >&2; exit 1; }
export LC_ALL=C.UTF-8

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL ($mode): $*" >&2; exit 1; }
skip() { echo "skipped: $*"; exit 77; }
readme_block() {
    awk -v mark="<!-- test: $1 -->" '
        $0 == mark { state = 1; next }
        state == 1 && /^```/ { state = 2; next }
        state == 2 && /^```/ { exit }
        state == 2 { print }' "$src/README.md"
}

case $mode in
prefix)
    "$cmake" --install "$build" --prefix "$work/prefix" > "$work/install.log"
    root=$work/prefix
    ;;
deb)
    for t in dpkg-deb lintian; do command -v "$t" > /dev/null || skip "$t is not installed"; done
    "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/pack" > "$work/cpack.log" \
        || { cat "$work/cpack.log"; fail "cpack failed"; }
    # Three packages: the tools, the runtime library named after its SONAME,
    # and the development files.
    arch=$(dpkg --print-architecture)
    packages=(lumasplit libluma1 libluma-dev)
    debs=()
    for p in "${packages[@]}"; do debs+=("$work/pack/${p}_${version}_$arch.deb"); done
    found=$(cd "$work/pack" && ls ./*.deb | sort | tr '\n' ' ')
    want=$(printf './%s\n' "${debs[@]##*/}" | sort | tr '\n' ' ')
    [ "$found" = "$want" ] || fail "expected the packages $want, found: $found"
    # Errors and warnings fail the test; there are no overrides.
    lintian "${debs[@]}" 2>&1 | grep -v 'running with root privileges' | tee "$work/lintian.log" || true
    if grep -qE '^[EW]:' "$work/lintian.log"; then fail "lintian reports errors or warnings"; fi
    sed -n '/^Permission/,$p' "$src/LICENSE" > "$work/licence.txt"
    grep -qxF 'Copyright (c) 2026 The lumasplit authors' "$src/LICENSE" || fail "LICENSE names another holder"
    for i in "${!packages[@]}"; do
        p=${packages[$i]} deb=${debs[$i]}
        # The version is project()'s, and the README names the file it makes.
        [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$p's version is not $version"
        [ "$(dpkg-deb -f "$deb" Source)" = lumasplit ] || fail "$p is not built from the source lumasplit"
        if [ "$arch" = amd64 ]; then
            grep -qF "./build/deb/${deb##*/}" "$src/README.md" || fail "README.md does not name ${deb##*/}"
        fi
        dpkg-deb -x "$deb" "$work/$p"
        dpkg-deb -x "$deb" "$work/root"
        # Each package's machine-readable copyright holds the licence of
        # LICENSE, word for word, and its changelog is the project's.
        copyright=$work/$p/usr/share/doc/$p/copyright
        [ -f "$copyright" ] || fail "$p lacks /usr/share/doc/$p/copyright"
        head -n 1 "$copyright" | grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
            || fail "$p's copyright file is not machine-readable"
        grep -qxF 'Copyright: 2026 The lumasplit authors' "$copyright" || fail "$p's copyright holder differs"
        sed -n '/^License: Expat$/,/^$/p' "$copyright" | sed -e 1d -e '/^$/d' -e 's/^ //' -e 's/^\.$//' \
            | cmp -s - "$work/licence.txt" || fail "$p's copyright file's licence is not LICENSE"
        zcat "$work/$p/usr/share/doc/$p/changelog.gz" | cmp -s - "$src/cmake/deb/changelog" \
            || fail "$p has no changelog.gz, or another one"
    done
    root=$work/root/usr

    # What each package holds: the library in the multiarch folder, the
    # tools without it, the development files apart from the runtime.
    multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2> /dev/null || gcc -print-multiarch)
    lib=usr/lib/$multiarch
    holds() { (cd "$work/$1" && find . ! -type d | sed 's|^\./||' | grep -v '^usr/share/doc/' | sort); }
    [ -z "$(holds lumasplit | grep -vE '^usr/(bin|share/(man|bash-completion))/')" ] \
        || fail "lumasplit holds more than the tools: $(holds lumasplit | tr '\n' ' ')"
    [ "$(holds libluma1 | tr '\n' ' ')" = "$lib/libluma.so.1 $lib/libluma.so.$version " ] \
        || fail "libluma1 holds: $(holds libluma1 | tr '\n' ' ')"
    for f in usr/include/luma.h "$lib/libluma.so" "$lib/libluma.a" "$lib/cmake/luma/luma-config.cmake" \
             "$lib/cmake/luma/luma-config-version.cmake" "$lib/pkgconfig/luma.pc"; do
        holds libluma-dev | grep -qxF "$f" || fail "libluma-dev lacks $f"
    done
    [ -z "$(holds libluma-dev | grep -E "^$lib/libluma\.so\.")" ] || fail "libluma-dev holds the runtime library"
    [ "$(readlink "$work/libluma-dev/$lib/libluma.so")" = libluma.so.1 ] || fail "libluma.so does not link to libluma.so.1"
    [ "$(readlink "$work/libluma1/$lib/libluma.so.1")" = "libluma.so.$version" ] || fail "libluma.so.1 does not link to the library"
    readelf -d "$work/libluma1/$lib/libluma.so.$version" | grep -qF 'Library soname: [libluma.so.1]' \
        || fail "the library's SONAME is not libluma.so.1"
    # The runtime library: shlibs for packages linked with it, dpkg's
    # ldconfig trigger rather than maintainer scripts, and its own
    # dependencies; the development files need that very version of it.
    dpkg-deb -e "${debs[1]}" "$work/control"
    [ "$(cat "$work/control/shlibs")" = "libluma 1 libluma1 (>= $version)" ] || fail "libluma1's shlibs: $(cat "$work/control/shlibs")"
    [ "$(cat "$work/control/triggers")" = "activate-noawait ldconfig" ] || fail "libluma1 does not trigger ldconfig"
    for script in preinst postinst prerm postrm; do
        [ ! -e "$work/control/$script" ] || fail "libluma1 has a $script script"
    done
    dpkg-deb -f "${debs[1]}" Depends | grep -q 'libc6 (>= ' || fail "libluma1 does not depend on libc6"
    # The programs with the C++ runtime inside need the C library alone.
    if [ "$runtime" = static ]; then
        depends=$(dpkg-deb -f "${debs[0]}" Depends)
        [[ $depends =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]] || fail "lumasplit depends on more than libc6: $depends"
    fi
    [ "$(dpkg-deb -f "${debs[2]}" Depends)" = "libluma1 (= $version)" ] || fail "libluma-dev does not depend on libluma1 (= $version)"
    # Its pkg-config file names /usr, and CMake's package is relocatable: a
    # program builds against the unpacked packages with either, and runs.
    pc=$work/libluma-dev/$lib/pkgconfig/luma.pc
    grep -qxF 'prefix=/usr' "$pc" && grep -qxF "libdir=\${prefix}/lib/$multiarch" "$pc" \
        || fail "luma.pc does not name /usr/lib/$multiarch"
    if command -v cc > /dev/null && command -v pkg-config > /dev/null; then
        readme_block library_c > "$work/example.c"
        [ -s "$work/example.c" ] || fail "README.md has no block marked library_c"
        # shellcheck disable=SC2046 # pkg-config's flags are words
        cc -o "$work/example-pc" "$work/example.c" $(PKG_CONFIG_SYSROOT_DIR=$work/root PKG_CONFIG_LIBDIR= \
            PKG_CONFIG_PATH=$work/root/$lib/pkgconfig pkg-config --cflags --libs luma) \
            || fail "a program does not build with the package's luma.pc"
        mkdir "$work/cmake-example"
        cp "$work/example.c" "$work/cmake-example/"
        printf '%s\n' 'cmake_minimum_required(VERSION 3.25)' 'project(example LANGUAGES C)' \
            'find_package(luma 1 CONFIG REQUIRED)' 'add_executable(example example.c)' \
            'target_link_libraries(example PRIVATE luma::luma)' > "$work/cmake-example/CMakeLists.txt"
        "$cmake" -S "$work/cmake-example" -B "$work/cmake-example/build" -DCMAKE_PREFIX_PATH="$root" \
            > "$work/cmake-example.log" 2>&1 && "$cmake" --build "$work/cmake-example/build" >> "$work/cmake-example.log" 2>&1 \
            || { cat "$work/cmake-example.log"; fail "a program does not build with the package's CMake files"; }
        want=$(readme_block "library_c output")
        for program in "$work/example-pc" "$work/cmake-example/build/example"; do
            [ "$(LD_LIBRARY_PATH=$work/root/$lib "$program")" = "$want" ] || fail "$program does not print the README's lines"
        done
    fi
    ;;
*)
    fail "no such mode"
    ;;
esac

# The installed programs give the same bytes as the built ones, in every mode.
for f in 1 2 3; do
    "$root/bin/lumasplit" -freq "$f" < "$src/samples/edges.ppm" > "$work/ycc$f"
    "$build/bin/lumasplit" -freq "$f" < "$src/samples/edges.ppm" | cmp -s - "$work/ycc$f" \
        || fail "installed lumasplit -freq $f differs from the built one"
    "$root/bin/lumamerge" < "$work/ycc$f" | cmp -s - <("$build/bin/lumamerge" < "$work/ycc$f") \
        || fail "installed lumamerge differs from the built one"
done
if "$root/bin/lumasplit" -h 2> "$work/usage" > "$work/out"; then fail "lumasplit -h exited with 0"; fi
[ -s "$work/usage" ] && [ ! -s "$work/out" ] || fail "lumasplit -h wrote no usage text, or wrote to stdout"

# Linked with the C++ runtime inside, the programs load no libstdc++ or
# libgcc_s, whose loading took nearly half of a small image's run; the C
# library stays shared. Neither sets up the iostreams, which would bring the
# locales and their start-up along (a tenth more for a 64x64 image).
for tool in lumasplit lumamerge; do
    symbols=$(nm -C "$build/bin/$tool")
    grep -q ' T main$' <<< "$symbols" || fail "$build/bin/$tool has no symbols to look at"
    ! grep -qF 'std::ios_base::Init' <<< "$symbols" || fail "$tool sets up the iostreams"
    needed=$(readelf -d "$root/bin/$tool" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
    [[ " $needed" == *" libc.so."* ]] || fail "$tool does not load the shared C library: $needed"
    case $runtime in
    static) [[ " $needed" != *" libstdc++.so"* && " $needed" != *" libgcc_s.so"* ]] \
                || fail "$tool loads the C++ runtime: $needed" ;;
    shared) [[ " $needed" == *" libstdc++.so"* ]] || fail "$tool does not load libstdc++: $needed" ;;
    *) fail "no such runtime: $runtime" ;;
    esac
done

# Man pages: found where man looks for them, and rendered without warnings.
for page in lumasplit lumamerge; do
    file=$root/share/man/man1/$page.1.gz
    [ -f "$file" ] || fail "no man page $file"
    if command -v man > /dev/null; then
        [ "$(MANPATH="$root/share/man" man -w "$page")" = "$file" ] || fail "man -w $page does not find $file"
        warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 > "$work/$page.txt")
        [ -z "$warnings" ] || fail "man $page warns: $warnings"
        grep -q 'EXIT STATUS' "$work/$page.txt" || fail "man $page did not render"
    fi
done

# The documents: README, licence, changelog and sample, as the README says.
doc=$root/share/doc/lumasplit
zcat "$doc/README.md.gz" | cmp -s - "$src/README.md" || fail "no README.md.gz in $doc, or another one"
same_file() { cmp -s "$1" "$2" || fail "$1 is missing or not $2"; }
same_file "$doc/LICENSE" "$src/LICENSE"
same_file "$doc/examples/edges.ppm" "$src/samples/edges.ppm"
zcat "$doc/changelog.gz" | cmp -s - "$src/cmake/deb/changelog" || fail "no changelog.gz in $doc, or another one"

# The man pages carry the project's version, and apropos finds both under
# the words a user searches for.
for page in lumasplit lumamerge; do
    zcat "$root/share/man/man1/$page.1.gz" | grep -q "^\.TH .*\"lumasplit $version\"" \
        || fail "man $page does not say version $version"
done
if command -v mandb > /dev/null && command -v apropos > /dev/null; then
    HOME=$work mandb -q "$root/share/man" || fail "mandb cannot index the man pages"
    for word in rgb ycbcr yuv chroma ppm; do
        found=$(HOME=$work apropos -M "$root/share/man" "$word" | cut -d' ' -f1 | sort | tr '\n' ' ')
        [ "$found" = "lumamerge lumasplit " ] || fail "apropos $word finds: $found"
    done
fi

# The completion offers the options first, then the modes after -freq.
completion=$root/share/bash-completion/completions/lumasplit
[ -f "$completion" ] || fail "no bash completion at $completion"
got=$(bash -c '
    source "$1"
    complete_words() { COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _lumasplit; echo "${COMPREPLY[*]}"; }
    complete_words lumasplit ""
    complete_words lumasplit -f
    complete_words lumasplit --
    complete_words lumasplit -freq ""
    complete_words lumasplit -h ""
    complete -p lumasplit' sh "$completion")
want="-freq -h --help --version
-freq
--help --version
1 2 3

complete -o default -F _lumasplit lumasplit"
[ "$got" = "$want" ] || fail "completion gave:"$'\n'"$got"
echo "ok: $mode"
