#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian packages, both ways: cpack's (a Release build) and the source
# package's (dpkg-buildpackage, source and binaries). Every ELF file of both
# must pass hardening-check, and lintian --pedantic must report no error or
# warning on either's packages or on the source package. As root, with
# debootstrap, the autopkgtest then runs against the built packages in a
# fresh minimal Debian (autopkgtest's chroot testbed), which apt fills with
# the tests' dependencies and which is removed afterwards; otherwise that
# step says so and is left out.
#
# usage: scripts/debian-check.sh [DIR]   (DIR, emptied first, default build-debian)
# dpkg-buildpackage writes beside the tree it builds, so it builds a copy of
# the checkout's files inside DIR and nothing lands next to the checkout.
# The Python module's package is built where the project has the module
# (its option LUMA_PYTHON); before that, the build profile
# pkg.lumasplit.nopython leaves it out.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-debian}
rm -rf "$dir"
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export LC_ALL=C.UTF-8

fail() { echo "debian-check.sh: $*" >&2; exit 1; }
step() { echo "=== debian: $* ($(date +%T))"; }
# The log of a step that failed, then the failure.
run_logged() {
    local log=$1
    shift
    "$@" > "$log" 2>&1 || { tail -n 40 "$log" >&2; fail "failed: $* (log: $log)"; }
}

version=$(sed -n 's/^project(lumasplit VERSION \([0-9][0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt"
[ "$(dpkg-parsechangelog -l debian/changelog -S Version)" = "$version" ] \
    || fail "debian/changelog's latest version is not project()'s $version"
arch=$(dpkg --print-architecture)

step "cpack"
run_logged "$dir/cpack.log" bash -c "
    cmake -S . -B '$dir/cpack-build' -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMA_TESTS=OFF &&
    cmake --build '$dir/cpack-build' -j '$jobs' &&
    cd '$dir/cpack-build' && cpack -G DEB -B '$dir/cpack'"
cpack_debs=()
for p in lumasplit libluma1 libluma-dev; do
    deb=$dir/cpack/${p}_${version}_$arch.deb
    [ -f "$deb" ] || fail "cpack made no $deb"
    cpack_debs+=("$deb")
done

step "dpkg-buildpackage"
tree=$dir/dpkg/lumasplit-$version
mkdir -p "$tree"
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$tree"
profiles=()
git grep -q 'option(LUMA_PYTHON' -- '*CMakeLists.txt' '*.cmake' || profiles=(-Ppkg.lumasplit.nopython)
run_logged "$dir/dpkg.log" bash -c "cd '$tree' && dpkg-buildpackage -us -uc -j'$jobs' ${profiles[*]}"
changes=$dir/dpkg/lumasplit_${version}_$arch.changes
[ -f "$changes" ] || fail "dpkg-buildpackage made no $changes"
mapfile -t dpkg_debs < <(find "$dir/dpkg" -maxdepth 1 -name '*.deb' ! -name '*-dbgsym_*' | sort)
wanted=(lumasplit libluma1 libluma-dev lumasplit-dbgsym libluma1-dbgsym)
[ ${#profiles[@]} -gt 0 ] || wanted+=(python3-lumaycc python3-lumaycc-dbgsym)
for p in "${wanted[@]}"; do
    [ -f "$dir/dpkg/${p}_${version}_$arch.deb" ] || fail "dpkg-buildpackage made no ${p}_${version}_$arch.deb"
done
echo "built: $(cd "$dir/dpkg" && ls -- *.deb *.dsc | tr '\n' ' ')"

step "hardening-check"
# The checks of what hardening=+all gives here: control-flow protection
# (-fcf-protection, which every object linked in must have) is part of it
# from dpkg 1.22 on, and not checked before.
skips=()
DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS | grep -q -- -fcf-protection \
    || skips+=(--nocfprotection)
checked=0
for route in cpack dpkg; do
    if [ $route = cpack ]; then debs=("${cpack_debs[@]}"); else debs=("${dpkg_debs[@]}"); fi
    mkdir -p "$dir/unpacked/$route"
    for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$dir/unpacked/$route"; done
    while IFS= read -r -d '' f; do
        [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
        hardening-check "${skips[@]}" "$f" || fail "hardening-check fails on $route's ${f#"$dir/unpacked/$route"}"
        checked=$((checked + 1))
    done < <(find "$dir/unpacked/$route" -type f -print0 | sort -z)
done
[ $checked -ge 6 ] || fail "only $checked ELF files found in the packages"
echo "hardening-check: $checked ELF files pass"

step "lintian --pedantic"
lint() {
    lintian --pedantic --display-info "$@" 2>&1 | grep -v 'running with root privileges' | tee -a "$dir/lintian.log" || true
}
lint "${cpack_debs[@]}"
lint "$changes"
if grep -qE '^[EW]:' "$dir/lintian.log"; then fail "lintian reports errors or warnings"; fi
echo "lintian: no errors or warnings; $(grep -cE '^P:' "$dir/lintian.log") pedantic and $(grep -cE '^I:' "$dir/lintian.log") info tags"

step "autopkgtest"
if [ "$(id -u)" -ne 0 ] || ! command -v debootstrap > /dev/null; then
    echo "debian-check.sh: the autopkgtest needs root and debootstrap for its testbed; left out"
    exit 0
fi
root=$dir/testbed
. scripts/debian-root.sh
trap 'debian_root_remove "$root"' EXIT
debian_root_make "$root" "$dir/debootstrap.log" || fail "debootstrap of the testbed failed (log: $dir/debootstrap.log)"
# Status 2 is a test skipped: the Python one, where the module is left out.
status=0
autopkgtest "${dpkg_debs[@]}" "$dir/dpkg/lumasplit_$version.dsc" -- chroot "$root" 2>&1 | tee "$dir/autopkgtest.log" \
    || status=$?
[ $status -eq 0 ] || { [ $status -eq 2 ] && [ ${#profiles[@]} -gt 0 ]; } || fail "the autopkgtest failed (status $status)"
echo "=== debian: every check passed"
