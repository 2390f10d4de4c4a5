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
. "$src/scripts/debian-root.sh"
trap 'debian_root_remove "$root"' EXIT
debian_root_make "$root" "$root.debootstrap.log" git || { rm -f "$root.debootstrap.log"; exit 1; }
rm -f "$root.debootstrap.log"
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
