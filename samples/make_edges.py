#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes samples/edges.ppm: colour stripes one to four pixels wide, a hue
ramp and grey steps, so that the chroma sharing of each sampling mode shows."""
import colorsys
import sys

W, H = 96, 64
colours = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255), (255, 0, 255),
           (255, 255, 255), (0, 0, 0)]

def pixel(x, y):
    band = y // 16
    if band < 3:  # stripes of width band + 1 (1, 2, 3 pixels), then 4 at the right
        width = band + 1 if x < 64 else 4
        return colours[(x // width) % len(colours)]
    if y < 56:  # hue ramp
        r, g, b = colorsys.hsv_to_rgb(x / W, 1.0, 1.0)
        return int(r * 255), int(g * 255), int(b * 255)
    v = (x // 12) * 255 // 7  # grey steps: must survive every mode unchanged
    return v, v, v

out = bytearray(b"P6\n# colour edges for lumasplit\n%d %d\n255\n" % (W, H))
for y in range(H):
    for x in range(W):
        out += bytes(pixel(x, y))
(open(sys.argv[1], "wb") if len(sys.argv) > 1 else sys.stdout.buffer).write(out)
