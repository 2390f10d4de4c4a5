#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Converts numpy arrays between RGB and Y/Cb/Cr with libluma through ctypes
(no compiled binding), and checks every result against lumasplit and
lumamerge run on the same image.

usage: ycc.py [--library PATH] [--bin DIR] [IMAGE.ppm ...]

--library is the shared library to load (by default libluma.so.1, found
where the dynamic loader looks); --bin the folder that holds lumasplit and
lumamerge (by default they are looked up on PATH). Each image given, a
random array of odd width and a sub-rectangle of it (rows further apart
than their length) are converted in every chroma sharing and back. Exit
status 0 when the library wrote the tools' bytes every time, 1 otherwise.
"""
import argparse
import ctypes
import os
import subprocess
import sys

import numpy as np

LUMA_OK = 0
LUMA_CHROMA = {1: 1, 2: 2, 3: 4}  # lumasplit -freq F: the run of pixels sharing a chroma


def load(path):
    """The library, with the C signatures of its conversions declared."""
    luma = ctypes.CDLL(path)
    buf, size, c_int = ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int
    luma.luma_version.restype = ctypes.c_char_p
    luma.luma_rgb_to_ycc.argtypes = [buf, size, buf, size, c_int, c_int, c_int]
    luma.luma_ycc_to_rgb.argtypes = [buf, size, buf, size, c_int, c_int]
    return luma


def rgb_to_ycc(luma, rgb, freq=1):
    """Y/Cb/Cr of a (height, width, 3) uint8 array, as `lumasplit -freq FREQ`
    converts. Its pixels must be 3 bytes apart; its rows may be further apart
    (a view of part of a larger array), and strides[0] tells the library."""
    height, width, _ = rgb.shape
    if rgb.dtype != np.uint8 or (rgb.size and rgb.strides[1:] != (3, 1)):
        raise ValueError("expected uint8 pixels 3 bytes apart")
    ycc = np.empty((height, width, 3), np.uint8)
    status = luma.luma_rgb_to_ycc(rgb.ctypes.data, rgb.strides[0], ycc.ctypes.data, ycc.strides[0],
                                  width, height, LUMA_CHROMA[freq])
    if status != LUMA_OK:
        raise RuntimeError("luma_rgb_to_ycc: status %d" % status)
    return ycc


def ycc_to_rgb(luma, ycc):
    """RGB of a Y/Cb/Cr array laid out as for rgb_to_ycc, as `lumamerge` converts."""
    height, width, _ = ycc.shape
    if ycc.dtype != np.uint8 or (ycc.size and ycc.strides[1:] != (3, 1)):
        raise ValueError("expected uint8 pixels 3 bytes apart")
    rgb = np.empty((height, width, 3), np.uint8)
    status = luma.luma_ycc_to_rgb(ycc.ctypes.data, ycc.strides[0], rgb.ctypes.data, rgb.strides[0], width, height)
    if status != LUMA_OK:
        raise RuntimeError("luma_ycc_to_rgb: status %d" % status)
    return rgb


class LumaPpmHeader(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int),
                ("raster_offset", ctypes.c_size_t), ("raster_bytes", ctypes.c_size_t)]


def parse_ppm(luma, data):
    """The image at the start of `data` (bytes) as an array, its header read
    by the library with the tools' rules; anything after the raster (such as
    lumamerge's listing) is left out."""
    parse = luma.luma_parse_ppm_header
    parse.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(LumaPpmHeader), ctypes.c_char_p,
                      ctypes.c_size_t]
    header, message = LumaPpmHeader(), ctypes.create_string_buffer(256)
    status = parse(data, len(data), ctypes.byref(header), message, len(message))
    if status != LUMA_OK:
        raise ValueError("not an image (status %d): %s" % (status, message.value.decode(errors="replace")))
    start = header.raster_offset
    if len(data) - start < header.raster_bytes:
        raise ValueError("the image ends inside its raster")
    raster = np.frombuffer(data, np.uint8, header.raster_bytes, start)
    return raster.reshape(header.height, header.width, 3)


def run_tool(command, image):
    """What the tool writes for `image`, sent as a P6 file."""
    height, width = image.shape[:2]
    ppm = b"P6\n%d %d\n255\n" % (width, height) + np.ascontiguousarray(image).tobytes()
    return subprocess.run(command, input=ppm, stdout=subprocess.PIPE, check=True).stdout


def first_difference(got, want):
    if got.shape != want.shape:
        return "size %s, the tool's %s" % (got.shape, want.shape)
    y, x = np.argwhere((got != want).any(axis=2))[0]
    return "pixel (%d, %d) is %s, the tool's %s" % (x, y, list(got[y, x]), list(want[y, x]))


def check(luma, name, rgb, tool):
    """Every chroma sharing and the way back, against the tools; the faults found."""
    faults = []
    for freq in (1, 2, 3):
        ycc = rgb_to_ycc(luma, rgb, freq)
        want = parse_ppm(luma, run_tool([tool("lumasplit"), "-freq", str(freq)], rgb))
        if not np.array_equal(ycc, want):
            faults.append("%s -freq %d: %s" % (name, freq, first_difference(ycc, want)))
        back = ycc_to_rgb(luma, ycc)
        want = parse_ppm(luma, run_tool([tool("lumamerge")], ycc))
        if not np.array_equal(back, want):
            faults.append("%s -freq %d back: %s" % (name, freq, first_difference(back, want)))
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--library", default="libluma.so.1",
                        help="the shared library: a path, or a name the loader finds (default libluma.so.1)")
    parser.add_argument("--bin", help="the folder of lumasplit and lumamerge (default: PATH)")
    parser.add_argument("images", nargs="*", help="P6 images to convert besides a random one")
    args = parser.parse_args()
    try:
        luma = load(args.library)
    except OSError as e:
        sys.exit("ycc.py: cannot load %s (%s); give its path with --library" % (args.library, e))

    def tool(name):
        return os.path.join(args.bin, name) if args.bin else name

    cases = []
    for path in args.images:
        try:
            with open(path, "rb") as f:
                cases.append((os.path.basename(path), parse_ppm(luma, f.read())))
        except (OSError, ValueError) as e:
            sys.exit("ycc.py: %s: %s" % (path, e.strerror if isinstance(e, OSError) and e.strerror else e))
    noise = np.random.default_rng(12).integers(0, 256, (13, 37, 3), np.uint8)
    cases.append(("random 37x13", noise))
    cases.append(("its rows 1..11, columns 3..33", noise[1:12, 3:34]))

    faults = []
    for name, rgb in cases:
        found = check(luma, name, rgb, tool)
        faults += found
        print("%s (%dx%d): %s" % (name, rgb.shape[1], rgb.shape[0],
                                   "differs from the tools" if found else "the tools' bytes in every mode and back"))
    print("libluma", luma.luma_version().decode())
    for fault in faults:
        print("FAIL:", fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
