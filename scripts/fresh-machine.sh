#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Proves the README's two set-up commands as a newcomer meets them: makes a
# fresh minimal Debian (nothing but git) with debootstrap, clones this
# checkout's HEAD into it, and runs there, as root, the code blocks that the
# README marks "fresh machine: run" and "fresh machine: test", read from the
# README itself. The test block must leave no test failed and none skipped.
#
# usage: scripts/fresh-machine.sh [DIR]   (as root; DIR, made and removed, is
#                                          mktemp -d under /var/tmp by default)
# The system is the host's Debian release, from the archive the host's apt uses.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "fresh-machine.sh: needs root (debootstrap, chroot)" >&2; exit 1; }

root=${1:-$(mktemp -d /var/tmp/luma-fresh-XXXXXX)}
mkdir -p "$root"
binds=(proc sys dev dev/pts)
cleanup() {
    local i
    for ((i = ${#binds[@]} - 1; i >= 0; i--)); do
        mountpoint -q "$root/${binds[i]}" && { umount "$root/${binds[i]}" || umount -l "$root/${binds[i]}"; }
    done
    for b in "${binds[@]}"; do
        # Never remove through a bind that is still there: it is the host's.
        if mountpoint -q "$root/$b"; then
            echo "fresh-machine.sh: $root/$b is still mounted; $root is left in place" >&2
            return
        fi
    done
    rm -rf --one-file-system "$root"
}
trap cleanup EXIT

. /etc/os-release
codename=${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}
# The archive that serves the release's main component to the host, in the
# one-line or the deb822 form of apt's sources.
sources() { local f; for f in "$@"; do [ -f "$f" ] && cat "$f"; done; true; }
mirror=$(sources /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
    awk -v s="$codename" '$1 == "deb" && $3 == s { print $2; exit }')
if [ -z "$mirror" ]; then
    mirror=$(sources /etc/apt/sources.list.d/*.sources | awk -v s="$codename" '
        /^URIs:/ { uri = $2 } /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == s) hit = 1 }
        /^$/ { if (hit) { print uri; exit } hit = 0 }
        END { if (hit) print uri }' | head -n 1)
fi
mirror=${mirror:-http://deb.debian.org/debian}

echo "=== fresh machine: debootstrap $codename from $mirror into $root"
debootstrap --variant=minbase --include=git "$codename" "$root" "$mirror" > "$root.debootstrap.log" 2>&1 ||
    { tail -n 20 "$root.debootstrap.log" >&2; rm -f "$root.debootstrap.log"; exit 1; }
rm -f "$root.debootstrap.log"
for b in "${binds[@]}"; do mount --bind "/$b" "$root/$b"; done
cp /etc/resolv.conf "$root/etc/resolv.conf"
# Packages must not start services inside the build system.
printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
git clone -q "$src" "$root/root/lumasplit"

# The block after the marker line, which must open a fence at once.
block() {
    awk -v mark="<!-- fresh machine: $1 -->" '
        state == 0 && $0 == mark { state = 1; next }
        state == 1 { if ($0 !~ /^```/) exit 1; state = 2; next }
        state == 2 && /^```/ { found = 1; exit }
        state == 2 { print }
        END { if (!found) exit 1 }' "$root/root/lumasplit/README.md"
}

for which in run test; do
    code=$(block "$which") || { echo "fresh-machine.sh: README.md has no block after <!-- fresh machine: $which -->" >&2; exit 1; }
    echo "=== fresh machine: $which"
    printf '%s\n' "$code" | sed 's/^/    /'
    chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/bash -e -o pipefail -c "cd /root/lumasplit"$'\n'"$code" 2>&1 | tee "$root/$which.log"
done
if grep -q "tests did not run" "$root/test.log"; then
    echo "fresh-machine.sh: the test block left tests not run" >&2
    exit 1
fi
echo "=== fresh machine: both blocks passed"
