#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian packages each job needs, in one place: the README's two commands
# and CI install from these sets, so none of them can drift from the others.
#
# usage: scripts/packages.sh SET...         install what the sets need and is missing
#        scripts/packages.sh --list SET...  print the sets' packages, one a line
# SET is one of:
#   tools  build the programs, the library and the man pages
#   package  also build the Debian packages (cpack -G DEB), without the tests
#   tests  build and pass the default test suite, none skipped: the peers the
#          README's recipes use, the package and example builds, the man index
#   ci     everything .ci/run does besides: the other compilers, sanitizer
#          runtime, benchmarks with their peer libraries, valgrind, the cross
#          builds under qemu-user, debootstrap for the fresh-machine check,
#          losetup (mount) for the block-device check, MinGW-w64 with
#          wine64 for the Windows build, and the Debian source package's
#          build, hardening-check (devscripts) and autopkgtest
# As root it runs apt-get itself; otherwise through sudo.
set -euo pipefail

tools=(cmake ninja-build g++)
package=("${tools[@]}" dpkg-dev file binutils)
tests=("${tools[@]}" libgtest-dev git bash python3 python3-numpy python3-pil netpbm imagemagick ffmpeg
       dpkg-dev file lintian binutils gcc pkgconf man-db groff-base
       python3-dev pybind11-dev python3-pybind11 python3-pytest python3-venv python3-pip python3-setuptools python3-wheel)
ci=("${tests[@]}" clang libclang-rt-14-dev libbenchmark-dev libyuv-dev libswscale-dev valgrind
    g++-aarch64-linux-gnu g++-s390x-linux-gnu g++-i686-linux-gnu g++-arm-linux-gnueabihf qemu-user
    debootstrap mount g++-mingw-w64-x86-64 gcc-mingw-w64-x86-64 wine64 python3-opencv python3-skimage
    debhelper dh-python devscripts autopkgtest fakeroot)

list=false
if [ "${1:-}" = --list ]; then
    list=true
    shift
fi
[ $# -gt 0 ] || { sed -n 's/^# \{0,1\}//; 6,19p' "$0" >&2; exit 2; }

wanted=()
for set in "$@"; do
    case $set in
    tools) wanted+=("${tools[@]}") ;;
    package) wanted+=("${package[@]}") ;;
    tests) wanted+=("${tests[@]}") ;;
    ci) wanted+=("${ci[@]}") ;;
    *) echo "packages.sh: no set named $set (tools, package, tests or ci)" >&2; exit 2 ;;
    esac
done
if $list; then
    printf '%s\n' "${wanted[@]}" | sort -u
    exit 0
fi

missing=()
for p in $(printf '%s\n' "${wanted[@]}" | sort -u); do
    dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "packages.sh: everything $* needs is installed"
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo > /dev/null; then
    as_root=(sudo)
else
    echo "packages.sh: missing ${missing[*]}; run this as root, or install sudo" >&2
    exit 1
fi
echo "packages.sh: installing ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
