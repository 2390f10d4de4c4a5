# SPDX-License-Identifier: MIT
# A fresh minimal Debian of the host's release in a folder, for the checks
# that run as a newcomer's machine would (fresh-machine.sh, debian-check.sh).
# Sourced, not run:
#
#   . scripts/debian-root.sh
#   debian_root_make ROOT LOG [PACKAGE,...]   debootstrap ROOT (its output in LOG,
#                                             shown when it fails), with the
#                                             packages given, /proc, /sys and
#                                             /dev bound in, the host's resolver,
#                                             and no services started
#   debian_root_remove ROOT                   unbind and remove it (for a trap)
#
# Needs root and debootstrap. The archive is the one the host's apt takes
# the release's main component from.

debian_root_binds=(proc sys dev dev/pts)

debian_root_remove() {
    local root=$1 i b
    for ((i = ${#debian_root_binds[@]} - 1; i >= 0; i--)); do
        b=${debian_root_binds[i]}
        mountpoint -q "$root/$b" && { umount "$root/$b" || umount -l "$root/$b"; }
    done
    for b in "${debian_root_binds[@]}"; do
        # Never remove through a bind that is still there: it is the host's.
        if mountpoint -q "$root/$b"; then
            echo "$root/$b is still mounted; $root is left in place" >&2
            return
        fi
    done
    rm -rf --one-file-system "$root"
}

debian_root_make() {
    local root=$1 log=$2 include=${3:-} codename mirror b
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [ -n "$codename" ] || { echo "no VERSION_CODENAME in /etc/os-release" >&2; return 1; }
    mirror=$(apt-get indextargets --format '$(REPO_URI)' "Codename: $codename" "Component: main" \
        "Identifier: Packages" 2> /dev/null | head -n 1)
    mirror=${mirror:-http://deb.debian.org/debian}
    echo "=== debootstrap $codename from $mirror into $root"
    mkdir -p "$root"
    debootstrap --variant=minbase ${include:+--include="$include"} "$codename" "$root" "$mirror" > "$log" 2>&1 ||
        { tail -n 20 "$log" >&2; return 1; }
    for b in "${debian_root_binds[@]}"; do mount --bind "/$b" "$root/$b" || return 1; done
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    # Packages must not start services inside it.
    printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
    chmod +x "$root/usr/sbin/policy-rc.d"
}
