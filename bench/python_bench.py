#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""lumaycc's conversions on a 4096x4096 array against the Python peers
doing the comparable job, run for run: OpenCV's cvtColor on one thread and
on its default threads, scikit-image's rgb2ycbcr, Pillow's convert("YCbCr")
and numpy evaluating the same arithmetic; then the cost of one call on a
1x1 image. Prints Markdown.

usage: python_bench.py [RUNS]   (with lumaycc on PYTHONPATH)

Each row runs ours and the peer alternately RUNS times after one warm-up
each; the ratio is the median of the paired ratios. A peer that is not
installed is left out and named. The peers' bytes are not ours (their own
matrices, ranges, rounding, or float output), but for numpy's, which the
table checks.
"""
import sys
import time
import timeit

import numpy as np

import lumaycc

RUNS = int(sys.argv[1]) if len(sys.argv) > 1 else 7
SIDE = 4096
PIXELS = SIDE * SIDE


def paired(ours, peer, runs=RUNS):
    """(median s ours, median s peer, median of the paired ratios)."""
    ours(), peer()
    a, b, r = [], [], []
    for i in range(runs):
        pair = (ours, peer) if i % 2 == 0 else (peer, ours)
        times = []
        for f in pair:
            t0 = time.perf_counter()
            f()
            times.append(time.perf_counter() - t0)
        ta, tb = times if i % 2 == 0 else times[::-1]
        a.append(ta), b.append(tb), r.append(ta / tb)
    return float(np.median(a)), float(np.median(b)), float(np.median(r))


def numpy_rgb_to_ycc(rgb):
    """The library's arithmetic in numpy: doubles, the same order, truncated."""
    r, g, b = (rgb[..., i].astype(np.float64) for i in range(3))
    y = (r * 0.2989 + g * 0.5886) + b * 0.1145
    cb = ((r * -0.1687 + g * -0.3312) + b * 0.5) + 128
    cr = ((r * 0.5 + g * -0.4183) + b * -0.0816) + 128
    return np.stack([y, cb, cr], axis=-1).astype(np.uint8)


def main():
    rgb = np.random.default_rng(1).integers(0, 256, (SIDE, SIDE, 3), np.uint8)
    ycc = lumaycc.rgb_to_ycc(rgb)
    out = np.empty_like(rgb)
    rows, missing = [], []
    ours_fwd = ("`lumaycc.rgb_to_ycc(rgb)`", lambda: lumaycc.rgb_to_ycc(rgb))
    try:
        import cv2
        default_threads = cv2.getNumThreads()

        def cv(code, src, threads):
            def run():
                cv2.setNumThreads(threads)
                cv2.cvtColor(src, code)
            return run

        rows.append((ours_fwd, ("`cv2.cvtColor(rgb, cv2.COLOR_RGB2YCrCb)`, `cv2.setNumThreads(1)`",
                                cv(cv2.COLOR_RGB2YCrCb, rgb, 1)), "<1.0"))
        rows.append((ours_fwd, ("`cv2.cvtColor(rgb, cv2.COLOR_RGB2YCrCb)`, default %d threads" % default_threads,
                                cv(cv2.COLOR_RGB2YCrCb, rgb, default_threads)), "-"))
        rows.append((("`lumaycc.ycc_to_rgb(ycc)`", lambda: lumaycc.ycc_to_rgb(ycc)),
                     ("`cv2.cvtColor(ycc, cv2.COLOR_YCrCb2RGB)`, `cv2.setNumThreads(1)`",
                      cv(cv2.COLOR_YCrCb2RGB, ycc, 1)), "-"))
    except ImportError:
        missing.append("OpenCV (python3-opencv)")
    rows.append((("`lumaycc.rgb_to_ycc(rgb, out=out)`", lambda: lumaycc.rgb_to_ycc(rgb, out=out)), ours_fwd, "-"))
    rows.append((("`lumaycc.rgb_to_ycc(rgb, \"4:2:2\")`", lambda: lumaycc.rgb_to_ycc(rgb, "4:2:2")), ours_fwd, "-"))
    try:
        from skimage.color import rgb2ycbcr
        rows.append((ours_fwd, ("`skimage.color.rgb2ycbcr(rgb)` (float64 out)", lambda: rgb2ycbcr(rgb)), "-"))
    except ImportError:
        missing.append("scikit-image (python3-skimage)")
    try:
        from PIL import Image
        image = Image.fromarray(rgb)
        rows.append((ours_fwd, ("`Image.fromarray(rgb).convert(\"YCbCr\")`, the convert alone",
                                lambda: image.convert("YCbCr")), "-"))
    except ImportError:
        missing.append("Pillow (python3-pil)")
    same = np.array_equal(numpy_rgb_to_ycc(rgb[:256]), lumaycc.rgb_to_ycc(rgb[:256]))
    rows.append((ours_fwd, ("numpy, the same arithmetic in float64 (%s bytes)" % ("the same" if same else "OTHER"),
                            lambda: numpy_rgb_to_ycc(rgb)), "-"))

    print("| call | peer | ns/px | peer ns/px | x peer (paired median) | target |")
    print("|---|---|---|---|---|---|")
    for (name, f), (peer, g), target in rows:
        a, b, r = paired(f, g)
        verdict = target
        if target.startswith("<"):
            verdict = "%s: %s" % (target, "met" if r < float(target[1:]) else "**not met**")
        print("| %s | %s | %.3f | %.3f | %.3f | %s |" % (name, peer, a / PIXELS * 1e9, b / PIXELS * 1e9, r, verdict))
    for m in missing:
        print("\nLeft out: %s is not installed." % m)

    one, one_out = np.zeros((1, 1, 3), np.uint8), np.empty((1, 1, 3), np.uint8)
    calls = [("`lumaycc.rgb_to_ycc(one)`", lambda: lumaycc.rgb_to_ycc(one), "<=1.0"),
             ("`lumaycc.rgb_to_ycc(one, out=out)`", lambda: lumaycc.rgb_to_ycc(one, out=one_out), "<=1.0"),
             ("`lumaycc.ycc_to_rgb(one)`", lambda: lumaycc.ycc_to_rgb(one), "<=1.0")]
    if "cv2" in sys.modules:
        calls.append(("`cv2.cvtColor(one, cv2.COLOR_RGB2YCrCb)`", lambda: cv2.cvtColor(one, cv2.COLOR_RGB2YCrCb), "-"))
    print("\nOne call on a 1x1 image, the best of 7 repeats of 200000 calls:\n")
    print("| call | us per call | target |")
    print("|---|---|---|")
    for name, f, target in calls:
        us = min(timeit.repeat(f, number=200000, repeat=7)) / 200000 * 1e6
        verdict = target if target == "-" else "<= 1.0: %s" % ("met" if us <= 1.0 else "**not met**")
        print("| %s | %.3f | %s |" % (name, us, verdict))


if __name__ == "__main__":
    main()
