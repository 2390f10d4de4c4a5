#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a temporary prefix, or packs and unpacks its Debian
# package, and runs what was installed: both programs, man pages, completion,
# the documents; for the package also lintian and its version.
#
# usage: install_test.sh CMAKE CPACK BUILDDIR SOURCEDIR prefix|deb
# Exit status 77 (a skip) for deb when dpkg-deb or lintian is missing.
set -euo pipefail
cmake=$1 cpack=$2
build=$(cd "$3" && pwd)
src=$(cd "$4" && pwd)
mode=$5
# The version, from project() in CMakeLists.txt, the one place it is set.
version=$(sed -n 's/^project(lumasplit VERSION \([0-9][0-9.]*\) .*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || { echo "no version in CMakeLists.txt" >&2; exit 1; }
export LC_ALL=C.UTF-8

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL ($mode): $*" >&2; exit 1; }
skip() { echo "skipped: $*"; exit 77; }

case $mode in
prefix)
    "$cmake" --install "$build" --prefix "$work/prefix" > "$work/install.log"
    root=$work/prefix
    ;;
deb)
    for t in dpkg-deb lintian; do command -v "$t" > /dev/null || skip "$t is not installed"; done
    "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/pack" > "$work/cpack.log" \
        || { cat "$work/cpack.log"; fail "cpack failed"; }
    debs=("$work"/pack/*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
    # Errors and warnings fail the test; there are no overrides.
    lintian "${debs[0]}" 2>&1 | grep -v 'running with root privileges' | tee "$work/lintian.log" || true
    if grep -qE '^[EW]:' "$work/lintian.log"; then fail "lintian reports errors or warnings"; fi
    # The version is project()'s, and the README names the file it makes.
    [ "$(dpkg-deb -f "${debs[0]}" Version)" = "$version" ] || fail "the package's version is not $version"
    if [ "$(dpkg-deb -f "${debs[0]}" Architecture)" = amd64 ]; then
        grep -qF "./${debs[0]##*/}" "$src/README.md" || fail "README.md does not name ${debs[0]##*/}"
    fi
    dpkg-deb -x "${debs[0]}" "$work/root"
    root=$work/root/usr
    # The machine-readable copyright holds the licence of LICENSE, word for word.
    copyright=$root/share/doc/lumasplit/copyright
    [ -f "$copyright" ] || fail "the package lacks $copyright"
    head -n 1 "$copyright" | grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
        || fail "the copyright file is not machine-readable"
    grep -qxF 'Copyright: 2026 The lumasplit authors' "$copyright" || fail "the copyright holder differs"
    sed -n '/^Permission/,$p' "$src/LICENSE" > "$work/licence.txt"
    sed -n '/^License: Expat$/,/^$/p' "$copyright" | sed -e 1d -e '/^$/d' -e 's/^ //' -e 's/^\.$//' \
        | cmp -s - "$work/licence.txt" || fail "the copyright file's licence is not LICENSE"
    grep -qxF 'Copyright (c) 2026 The lumasplit authors' "$src/LICENSE" || fail "LICENSE names another holder"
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
    for word in rgb ycbcr chroma ppm; do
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
