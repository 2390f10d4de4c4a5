#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A block device on standard input is neither a regular file (its size shows
# as 0) nor a pipe: both tools must convert an image read from one to the
# bytes they write for the same image in a regular file. The image goes into
# a loop device; the device holds whole 512-byte sectors, so the image is
# padded to one with bytes that the tools must leave unread, for whoever
# reads the device next.
#
#   scripts/block-device-check.sh BUILD_DIR    (the tools in BUILD_DIR/bin)
#
# Needs root and a loop device (losetup, Debian: mount). Without them, as in
# a container or a chroot, it says in one line why it did not check and
# exits 0.
set -euo pipefail
dir=${1:?usage: scripts/block-device-check.sh BUILD_DIR}
bin=$dir/bin
for tool in lumasplit lumamerge; do
    [ -x "$bin/$tool" ] || { echo "block-device-check: no $bin/$tool" >&2; exit 1; }
done
not_checked() { echo "block-device-check: not checked: $*"; exit 0; }
[ "$(id -u)" -eq 0 ] || not_checked "not root (losetup needs root)"
command -v losetup > /dev/null || not_checked "losetup not found (Debian: mount)"

work=$(mktemp -d)
device=
cleanup() {
    [ -z "$device" ] || losetup -d "$device" || echo "block-device-check: cannot detach $device" >&2
    rm -rf "$work"
}
trap cleanup EXIT

# 1000 x 801 pixels: more than the first 2 MiB that a raster read whole
# starts with, and header plus raster (2403016 bytes) end inside a sector.
# Random samples are a valid input of either tool.
width=1000
height=801
printf 'P6\n%d %d\n255\n' "$width" "$height" > "$work/image.ppm"
head -c $((3 * width * height)) /dev/urandom >> "$work/image.ppm"
size=$(stat -c %s "$work/image.ppm")
padding=$((512 - size % 512))
cp "$work/image.ppm" "$work/device"
printf "%${padding}s" "" | tr " " "#" > "$work/padding"
cat "$work/padding" >> "$work/device"

if ! device=$(losetup --find --show --read-only "$work/device" 2> "$work/losetup.err"); then
    device=
    not_checked "no loop device ($(head -n 1 "$work/losetup.err"))"
fi
[ -b "$device" ] || { echo "block-device-check: $device is not a block device" >&2; exit 1; }

failed=0
check() {
    local name=$1
    shift
    "$@" < "$work/image.ppm" > "$work/want" 2> "$work/want.err" || {
        echo "block-device-check: $name from a regular file failed: $(cat "$work/want.err")" >&2
        failed=1
        return
    }
    # The tool, then cat for what it left: the padding and nothing else.
    local status=0
    { "$@" > "$work/have" 2> "$work/have.err" || status=$?; cat > "$work/rest"; } < "$device"
    if [ "$status" -ne 0 ] || [ -s "$work/have.err" ]; then
        echo "block-device-check: $name from $device: status $status, $(cat "$work/have.err")" >&2
        failed=1
    elif ! cmp -s "$work/want" "$work/have"; then
        echo "block-device-check: $name from $device: output differs from the regular file's" >&2
        failed=1
    elif ! cmp -s "$work/padding" "$work/rest"; then
        echo "block-device-check: $name from $device: the bytes after the image were not left to the next reader" >&2
        failed=1
    fi
}
for f in 1 2 3; do
    check "lumasplit -freq $f" "$bin/lumasplit" -freq "$f"
done
check lumamerge "$bin/lumamerge"

if [ "$failed" -eq 0 ]; then
    echo "block-device-check: both tools read a ${width}x${height} image from $device as from a regular file"
fi
exit "$failed"
