#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Converts numpy arrays between RGB and Y/Cb/Cr with the lumaycc module,
and checks every result against lumasplit and lumamerge run on the same
image.

usage: ycc.py [--bin DIR] [IMAGE.ppm ...]

--bin is the folder that holds lumasplit and lumamerge (by default they are
looked up on PATH). Each image given, a random array of odd width, a
sub-rectangle of it (rows further apart than their length) and its BGR view
are converted in every chroma sharing and back. Exit status 0 when the
module wrote the tools' bytes every time, 1 otherwise.
"""
import argparse
import os
import subprocess
import sys

import numpy as np

import lumaycc

MODES = {"4:4:4": "1", "4:2:2": "2", "4:1:1": "3"}  # chroma: lumasplit -freq F


def run_tool(command, image):
    """What the tool writes for `image`, sent as a P6 file."""
    return subprocess.run(command, input=lumaycc.write_ppm(image), stdout=subprocess.PIPE, check=True).stdout


def check(name, rgb, tool):
    """Every chroma sharing and the way back, against the tools' bytes; the faults found."""
    faults = []
    for chroma, freq in MODES.items():
        ycc = lumaycc.rgb_to_ycc(rgb, chroma)
        if lumaycc.write_ppm(ycc) != run_tool([tool("lumasplit"), "-freq", freq], rgb):
            faults.append("%s %s: not lumasplit -freq %s's bytes" % (name, chroma, freq))
        back = lumaycc.ycc_to_rgb(ycc)
        if lumaycc.write_ppm(back) + lumaycc.listing(back) != run_tool([tool("lumamerge")], ycc):
            faults.append("%s %s back: not lumamerge's bytes" % (name, chroma))
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", help="the folder of lumasplit and lumamerge (default: PATH)")
    parser.add_argument("images", nargs="*", help="P6 images to convert besides a random one")
    args = parser.parse_args()

    def tool(name):
        return os.path.join(args.bin, name) if args.bin else name

    cases = []
    for path in args.images:
        try:
            cases.append((os.path.basename(path), lumaycc.read_ppm(path)))
        except (OSError, ValueError) as e:
            sys.exit("ycc.py: %s: %s" % (path, e.strerror if isinstance(e, OSError) and e.strerror else e))
    noise = np.random.default_rng(12).integers(0, 256, (13, 37, 3), np.uint8)
    cases.append(("random 37x13", noise))
    cases.append(("its rows 1..11, columns 3..33", noise[1:12, 3:34]))
    cases.append(("its BGR view", noise[..., ::-1]))

    faults = []
    for name, rgb in cases:
        found = check(name, rgb, tool)
        faults += found
        print("%s (%dx%d): %s" % (name, rgb.shape[1], rgb.shape[0],
                                   "differs from the tools" if found else "the tools' bytes in every mode and back"))
    print("libluma", lumaycc.LIBRARY_VERSION)
    for fault in faults:
        print("FAIL:", fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
