#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the images that the cross-system checks (cross-check.sh,
windows-check.sh) convert on each system and compare byte for byte:
  all.ppm             all 2^24 colours, 4096x4096, pixel n = (n >> 16, (n >> 8) & 255, n & 255);
  boundary-runs.ppm   the colours where an integer kernel must defer to
                      doubles, at every place of runs of two and four;
  odd-WxH.ppm         small random images with odd widths, for every kernel's tail;
  edge-WxH.ppm        with --block-edges, random images whose rows end just
                      before, at and after the tools' blocks of 64 Ki pixels,
                      or are longer than a block and cut into pieces.

usage: check-images.py OUTDIR [--block-edges]
"""
import math, random, sys
out = sys.argv[1]
block_edges = sys.argv[2:] == ["--block-edges"]
with open(f"{out}/all.ppm", "wb") as f:
    f.write(b"P6\n4096 4096\n255\n")
    row = bytearray(3 * 256)
    row[2::3] = bytes(range(256))
    for r in range(256):
        row[0::3] = bytes([r]) * 256
        for g in range(256):
            row[1::3] = bytes([g]) * 256
            f.write(row)
# The colours whose double evaluation truncates below the exact four-decimal
# value (a numerator that is a multiple of 10000), where an integer kernel
# must defer to doubles: each at every place of a run of four (so of a pair
# too), among black or an ordinary colour; 16 pixels a row.
c = [0.2989, 0.5886, 0.1145, -0.1687, -0.3312, 0.5, 0.5, -0.4183, -0.0816]
k = [round(x * 10000) for x in c]
def evaluated(rgb, row):
    r, g, b = (float(v) for v in rgb)
    v = (r * c[3 * row] + g * c[3 * row + 1]) + b * c[3 * row + 2]
    return v + 128.0 if row else v
short = set()
for row in range(3):
    w, offset = k[3 * row:3 * row + 3], 1280000 if row else 0
    # Solve N = 0 (mod 10000) for the channel whose weight shares least with
    # 10000, over every value of the other two.
    s = min(range(3), key=lambda i: math.gcd(w[i], 10000))
    d = math.gcd(w[s], 10000)
    period = 10000 // d
    inverse = pow(w[s] // d, -1, period)
    o1, o2 = [i for i in range(3) if i != s]
    for a in range(256):
        for b in range(256):
            rest = w[o1] * a + w[o2] * b + offset
            if -rest % d:
                continue
            for x in range(-rest // d * inverse % period, 256, period):
                rgb = [0, 0, 0]
                rgb[s], rgb[o1], rgb[o2] = x, a, b
                if int(evaluated(rgb, row)) != (rest + w[s] * x) // 10000:
                    short.add(tuple(rgb))
assert len(short) > 100, "too few boundary colours"
pixels = bytearray()
for colour in sorted(short):
    for filler in ((0, 0, 0), (200, 100, 50)):
        for place in range(4):
            for p in range(4):
                pixels += bytes(colour if p == place else filler)
with open(f"{out}/boundary-runs.ppm", "wb") as f:
    f.write(b"P6\n16 %d\n255\n" % (len(pixels) // 48) + pixels)
rng = random.Random(20240607)
for w, h in [(1, 1), (1, 4), (2, 3), (3, 2), (5, 3), (6, 2), (7, 3), (9, 2), (37, 5), (63, 3), (67, 4)]:
    with open(f"{out}/odd-{w}x{h}.ppm", "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h) + rng.randbytes(3 * w * h))
if block_edges:
    for w, h in [(21845, 7), (16384, 9), (65535, 2), (65537, 3), (65539, 2), (131075, 1), (4099, 33)]:
        with open(f"{out}/edge-{w}x{h}.ppm", "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (w, h) + rng.randbytes(3 * w * h))
