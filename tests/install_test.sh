#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a temporary prefix, or packs and unpacks its Debian
# package, and runs what was installed: both programs, man pages, completion.
#
# usage: install_test.sh CMAKE CPACK BUILDDIR SOURCEDIR prefix|deb
# Exit status 77 (a skip) for deb when dpkg-deb or lintian is missing.
set -euo pipefail
cmake=$1 cpack=$2
build=$(cd "$3" && pwd)
src=$(cd "$4" && pwd)
mode=$5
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
    # Errors fail the test; warnings are shown but do not fail it.
    lintian "${debs[0]}" 2>&1 | grep -v 'running with root privileges' | tee "$work/lintian.log" || true
    if grep -q '^E:' "$work/lintian.log"; then fail "lintian reports errors"; fi
    dpkg-deb -x "${debs[0]}" "$work/root"
    root=$work/root/usr
    for f in "$root/share/doc/lumasplit/copyright" "$root/share/doc/lumasplit/changelog.gz"; do
        [ -f "$f" ] || fail "the package lacks $f"
    done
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

# The completion offers the options first, then the modes after -freq.
completion=$root/share/bash-completion/completions/lumasplit
[ -f "$completion" ] || fail "no bash completion at $completion"
got=$(bash -c '
    source "$1"
    complete_words() { COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _lumasplit; echo "${COMPREPLY[*]}"; }
    complete_words lumasplit ""
    complete_words lumasplit -f
    complete_words lumasplit --v
    complete_words lumasplit -freq ""
    complete_words lumasplit -h ""
    complete -p lumasplit' sh "$completion")
want="-h --help --version -freq
-freq
--version
1 2 3

complete -o default -F _lumasplit lumasplit"
[ "$got" = "$want" ] || fail "completion gave:"$'\n'"$got"
echo "ok: $mode"
