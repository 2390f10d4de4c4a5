#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Draws doc/modes.png from the tools themselves: part of samples/edges.ppm
# carried through lumasplit -freq 1, 2 and 3 and back through lumamerge,
# beside the input, enlarged with whole pixels so the shared chroma shows.
#
# usage: scripts/make-readme-picture.sh [BINDIR [OUT.png]]
#        (default build/bin and doc/modes.png; needs netpbm)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/bin}
out=${2:-$root/doc/modes.png}
scale=6
# Columns 40..79: stripes 1, 2 and 3 pixels wide, then 4 wide from column 64.
# The left edge is a multiple of 4, so the cut keeps the groups of every mode.
cut=(pamcut -left 40 -width 40)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# One panel: a label above the enlarged image, with a white margin.
panel() {  # panel LABEL IMAGE.ppm OUT.ppm
    pbmtext -builtin fixed -- "$1" | pamenlarge 2 > "$tmp/label.pbm"
    "${cut[@]}" "$2" | pamenlarge "$scale" > "$tmp/big.ppm"
    pnmcat -white -tb -jleft "$tmp/label.pbm" "$tmp/big.ppm" | pnmpad -white -left 6 -right 6 -top 6 -bottom 6 > "$3"
}

src=$root/samples/edges.ppm
panel "RGB input" "$src" "$tmp/p0.ppm"
for f in 1 2 3; do
    # ppmtoppm keeps the image and drops the pixel listing that follows it;
    # through a file, because in a pipe it would stop lumamerge by SIGPIPE.
    "$bin/lumasplit" -freq "$f" < "$src" | "$bin/lumamerge" > "$tmp/merged"
    ppmtoppm < "$tmp/merged" > "$tmp/back$f.ppm"
done
panel "-freq 1  4:4:4" "$tmp/back1.ppm" "$tmp/p1.ppm"
panel "-freq 2  4:2:2" "$tmp/back2.ppm" "$tmp/p2.ppm"
panel "-freq 3  4:1:1" "$tmp/back3.ppm" "$tmp/p3.ppm"
pnmcat -white -lr "$tmp"/p[0-3].ppm | pnmtopng -compression 9 > "$tmp/modes.png"
mv "$tmp/modes.png" "$out"
