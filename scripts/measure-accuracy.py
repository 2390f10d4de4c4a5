#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Measures how far a round trip through lumasplit and lumamerge moves each
sample, and (with --peers) how ImageMagick and ffmpeg compare, printing
Markdown tables; with --check FILE it fails unless FILE holds the first table.

The round trip is exact arithmetic with a pinned floating-point mode, so the
first table is the same on every machine; the peers table depends on the
installed ImageMagick and ffmpeg and is printed for reading, not checked.
"""
import argparse
import concurrent.futures
import operator
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MODES = [("1", "4:4:4"), ("2", "4:2:2"), ("3", "4:1:1")]
BEGIN = "<!-- accuracy table: made by scripts/measure-accuracy.py -->"
END = "<!-- end of accuracy table -->"


def p6(width, height, raster):
    return b"P6\n%d %d\n255\n" % (width, height) + raster


def split_p6(data):
    """Returns width, height, raster and the bytes after it of a P6 stream
    with a plain header (as our tools and the peers write it)."""
    fields, i = [], 0
    while len(fields) < 4:
        while data[i:i + 1].isspace():
            i += 1
        if data[i:i + 1] == b"#":
            i = data.index(b"\n", i)
            continue
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    width, height = int(fields[1]), int(fields[2])
    start = i + 1
    end = start + 3 * width * height
    return width, height, data[start:end], data[end:]


def all_colours():
    """Every RGB triple once, 4096 x 4096, pixel i = (i >> 16, i >> 8 & 255, i & 255):
    blue changes fastest, so neighbours differ by one step of blue."""
    raster = bytearray(3 << 24)
    raster[0::3] = b"".join(bytes([r]) * 65536 for r in range(256))
    raster[1::3] = b"".join(bytes([g]) * 256 for g in range(256)) * 256
    raster[2::3] = bytes(range(256)) * 65536
    return p6(4096, 4096, bytes(raster))


def greys():
    return p6(16, 16, b"".join(bytes([v, v, v]) for v in range(256)))


def run(command, data):
    result = subprocess.run(command, input=data, stdout=subprocess.PIPE, check=True)
    return result.stdout


def errors(a, b):
    """Per sample index 0..2: the absolute differences between rasters a and
    b, as bytes (each fits in 0..255, and bytes keep 2^24 of them small)."""
    return [bytes(map(abs, map(operator.sub, a[c::3], b[c::3]))) for c in range(3)]


def summary(errs):
    n = len(errs[0])
    worst = [max(e, default=0) for e in errs]
    # Sums and the pixels without error by C-level loops (count, big-integer
    # or): a Python loop over 2^24 samples costs seconds.
    mean = [sum(v * e.count(v) for v in range(1, w + 1)) / n if n else 0.0 for e, w in zip(errs, worst)]
    wrong = 0
    for e in errs:
        wrong |= int.from_bytes(e, "little")
    exact = wrong.to_bytes(n, "little").count(0)
    return worst, mean, exact, n


def fmt_row(cells, errs):
    """A table row: the given leading cells, then max, mean and share of equal pixels."""
    worst, mean, exact, n = summary(errs)
    return "| %s | %s | %s | %.2f %% |" % (
        " | ".join(cells), ", ".join(str(w) for w in worst), ", ".join("%.3f" % m for m in mean),
        100.0 * exact / n)


def merge_image(bindir, ycc):
    """lumamerge's RGB raster for the P6 stream ycc. The listing after it is
    read and dropped as it comes (for 2^24 pixels it is over 200 MB)."""
    with tempfile.TemporaryFile() as f:
        f.write(ycc)
        f.seek(0)
        child = subprocess.Popen([os.path.join(bindir, "lumamerge")], stdin=f, stdout=subprocess.PIPE)
        out = child.stdout
        magic, size, maxval = out.readline(), out.readline(), out.readline()
        width, height = map(int, size.split())
        raster = out.read(3 * width * height)
        while out.read(1 << 20):
            pass
        if child.wait() != 0 or magic != b"P6\n" or maxval != b"255\n":
            raise RuntimeError("lumamerge failed or wrote an unexpected header")
    return raster


def round_trip(bindir, mode, image):
    return merge_image(bindir, run([os.path.join(bindir, "lumasplit"), "-freq", mode], image))


def accuracy_table(bindir):
    images = [
        ("all 16 777 216 colours (4096x4096, blue changes fastest)", all_colours()),
        ("`samples/edges.ppm` (stripes 1 to 4 pixels wide)",
         open(os.path.join(ROOT, "samples", "edges.ppm"), "rb").read()),
        ("256 greys", greys()),
    ]
    rows = ["| mode | image | max error R, G, B | mean error R, G, B | pixels back exactly |",
            "|---|---|---|---|---|"]
    tasks = [(bindir, name, image, mode, label) for name, image in images for mode, label in MODES]
    # One process per row: each row is independent, and most of the time is
    # Python over 2^24 samples.
    with concurrent.futures.ProcessPoolExecutor() as pool:
        rows += pool.map(accuracy_row, *zip(*tasks))
    return "\n".join(rows)


def accuracy_row(bindir, name, image, mode, label):
    back = round_trip(bindir, mode, image)
    return fmt_row(["%s (`-freq %s`)" % (label, mode), name], errors(split_p6(image)[2], back))


def peers_table(bindir):
    """ImageMagick's and ffmpeg's view of the same colours, over all 2^24 of them."""
    image = all_colours()
    _, _, rgb, _ = split_p6(image)
    ycc_p6 = run([os.path.join(bindir, "lumasplit"), "-freq", "1"], image)
    _, _, ycc, _ = split_p6(ycc_p6)
    ours_back = merge_image(bindir, ycc_p6)
    rows = ["| comparison, all 2^24 colours | max difference per sample | mean difference per sample "
            "| pixels equal |", "|---|---|---|---|"]
    with tempfile.TemporaryDirectory() as tmp:
        if shutil.which("convert"):
            im = split_p6(run(["convert", "ppm:-", "-set", "colorspace", "YCbCr", "-colorspace", "sRGB",
                               "-depth", "8", "ppm:-"], ycc_p6))[2]
            rows.append(fmt_row(["ImageMagick `-set colorspace YCbCr -colorspace sRGB` vs `lumamerge`, R G B"], errors(im, ours_back)))
            rows.append(fmt_row(["ImageMagick decoding vs the original RGB"], errors(im, rgb)))
        if shutil.which("ffmpeg"):
            src = os.path.join(tmp, "all.ppm")
            with open(src, "wb") as f:
                f.write(image)
            # Full-range BT.601 Y/Cb/Cr from ffmpeg, planar; ours made planar the same way.
            ff = run(["ffmpeg", "-v", "error", "-i", src, "-vf",
                      "scale=out_range=full:out_color_matrix=bt601", "-pix_fmt", "yuv444p",
                      "-f", "rawvideo", "-"], b"")
            n = 1 << 24
            ff_packed = bytearray(3 * n)
            for c in range(3):
                ff_packed[c::3] = ff[c * n:(c + 1) * n]
            rows.append(fmt_row(["ffmpeg `yuv444p`, full range, BT.601 vs `lumasplit -freq 1`, Y Cb Cr"],
                                errors(bytes(ff_packed), ycc)))
            # ffmpeg decoding our samples as full-range BT.601 yuv444p.
            planar = b"".join(ycc[c::3] for c in range(3))
            back = run(["ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "yuv444p", "-color_range", "pc",
                        "-s", "4096x4096", "-i", "-", "-vf", "scale=in_range=full:in_color_matrix=bt601",
                        "-pix_fmt", "rgb24", "-f", "rawvideo", "-"], planar)
            rows.append(fmt_row(["ffmpeg decoding our Y/Cb/Cr as full-range `yuv444p` vs `lumamerge`, R G B"], errors(back, ours_back)))
    return "\n".join(rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "bin"),
                        help="directory holding lumasplit and lumamerge (default: build/bin)")
    parser.add_argument("--check", metavar="FILE", help="fail unless FILE holds the accuracy table as measured")
    parser.add_argument("--peers", action="store_true", help="also compare with ImageMagick and ffmpeg")
    args = parser.parse_args()

    table = accuracy_table(args.bin)
    print(table)
    if args.peers:
        print()
        print(peers_table(args.bin))
    if args.check:
        text = open(args.check, encoding="utf-8").read()
        try:
            held = text[text.index(BEGIN) + len(BEGIN):text.index(END)].strip()
        except ValueError:
            sys.exit("%s: no accuracy table between the markers" % args.check)
        if held != table:
            sys.exit("%s: the accuracy table differs from the one just measured (above)" % args.check)
    return 0


if __name__ == "__main__":
    sys.exit(main())
