# SPDX-License-Identifier: MIT
"""lumaycc against the tools' own bytes, in every layout numpy can describe,
with every refusal and several threads at once. LUMA_BIN names the folder of
lumasplit and lumamerge."""
import io
import os
import pathlib
import signal
import subprocess
import threading

import numpy as np
import pytest

import lumaycc

BIN = pathlib.Path(os.environ["LUMA_BIN"])
SAMPLE = pathlib.Path(__file__).resolve().parents[2] / "samples" / "edges.ppm"
MODES = [("4:4:4", "1"), ("4:2:2", "2"), ("4:1:1", "3")]


def tool(name, *args, data):
    return subprocess.run([str(BIN / name), *args], input=data, stdout=subprocess.PIPE, check=True).stdout


def merged_image(ppm):
    """lumamerge's image alone, read from its pipe: the listing after it is
    left unread (a large image's listing is 12 bytes a pixel)."""
    proc = subprocess.Popen([str(BIN / "lumamerge")], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    feeder = threading.Thread(target=lambda: (proc.stdin.write(ppm), proc.stdin.close()))
    feeder.start()
    image = lumaycc.read_ppm(proc.stdout)
    proc.stdout.close()
    feeder.join()
    assert proc.wait() in (0, -signal.SIGPIPE)
    return image


@pytest.fixture(scope="module")
def noise():
    return np.random.default_rng(7).integers(0, 256, (41, 67, 3), np.uint8)


@pytest.fixture(scope="module")
def all_colours():
    """4096 x 4096, every colour once, blue changing fastest."""
    i = np.arange(1 << 24, dtype=np.uint32)
    return np.stack([i >> 16, (i >> 8) & 255, i & 255], axis=-1).astype(np.uint8).reshape(4096, 4096, 3)


@pytest.mark.parametrize("chroma,freq", MODES)
def test_sample_matches_the_tools_there_and_back(chroma, freq):
    ppm = SAMPLE.read_bytes()
    rgb = lumaycc.read_ppm(ppm)
    ycc = lumaycc.rgb_to_ycc(rgb, chroma)
    assert lumaycc.write_ppm(ycc) == tool("lumasplit", "-freq", freq, data=ppm)
    assert np.array_equal(lumaycc.rgb_to_ycc(rgb=rgb, chroma=chroma), ycc)
    back = lumaycc.ycc_to_rgb(ycc)
    want = tool("lumamerge", data=lumaycc.write_ppm(ycc))
    assert lumaycc.write_ppm(back) + lumaycc.listing(back) == want


@pytest.mark.parametrize("chroma,freq", MODES)
def test_all_colours_match_the_tools(all_colours, chroma, freq):
    ycc = lumaycc.rgb_to_ycc(all_colours, chroma)
    ppm = lumaycc.write_ppm(all_colours)
    assert lumaycc.read_ppm(tool("lumasplit", "-freq", freq, data=ppm)).tobytes() == ycc.tobytes()
    back = lumaycc.ycc_to_rgb(ycc)
    assert np.array_equal(back, merged_image(lumaycc.write_ppm(ycc)))
    assert np.abs(back.astype(int) - all_colours).max() <= 6  # the round trip's bound, not its identity


def packed(a):
    return np.ascontiguousarray(a)


# Views of a larger array: the first the library takes as it is, the others
# it cannot (pixels not 3 bytes apart, rows backwards or repeated).
LAYOUTS = {
    "sub-rectangle": lambda a: a[3:30, 5:50],
    "BGR view": lambda a: a[..., ::-1],
    "every other column": lambda a: a[:, ::2],
    "flipped rows": lambda a: a[::-1],
    "broadcast row": lambda a: np.broadcast_to(a[7:8], a.shape),
    "broadcast pixel": lambda a: np.broadcast_to(a[2, 3], (5, 9, 3)),
    "Fortran order": np.asfortranarray,
    "transposed": lambda a: a.transpose(1, 0, 2),
}


@pytest.mark.parametrize("name", LAYOUTS)
def test_every_layout_converts_as_its_packed_copy(noise, name):
    view = LAYOUTS[name](noise)
    before = noise.copy()
    for chroma, _ in MODES:
        assert np.array_equal(lumaycc.rgb_to_ycc(view, chroma), lumaycc.rgb_to_ycc(packed(view), chroma)), chroma
    assert np.array_equal(lumaycc.ycc_to_rgb(view), lumaycc.ycc_to_rgb(packed(view)))
    assert lumaycc.listing(view) == lumaycc.listing(packed(view))
    assert lumaycc.write_ppm(view) == lumaycc.write_ppm(packed(view))
    assert np.array_equal(noise, before)  # the source is never written


def test_out_in_place_and_into_views(noise):
    want = lumaycc.rgb_to_ycc(noise, "4:2:2")
    # In place, whole and in a sub-rectangle with the rest untouched.
    a = noise.copy()
    assert lumaycc.rgb_to_ycc(a, "4:2:2", out=a) is a and np.array_equal(a, want)
    a = noise.copy()
    lumaycc.rgb_to_ycc(a[2:9, 3:20], "4:2:2", out=a[2:9, 3:20])
    expect = noise.copy()
    expect[2:9, 3:20] = lumaycc.rgb_to_ycc(noise[2:9, 3:20], "4:2:2")
    assert np.array_equal(a, expect)
    # Into a layout the library cannot write: a flipped view of the caller's array.
    out = np.zeros_like(noise)
    lumaycc.rgb_to_ycc(noise, "4:2:2", out=out[::-1, :, ::-1])
    assert np.array_equal(out[::-1, :, ::-1], want)
    # Source and out overlapping other than exactly: rows shifted by one.
    a = np.concatenate([noise, noise[:1]])
    lumaycc.ycc_to_rgb(a[:-1], out=a[1:])
    assert np.array_equal(a[1:], lumaycc.ycc_to_rgb(noise))
    # Padded rows: the library's stride, the padding untouched.
    frame = np.full((41, 80, 3), 9, np.uint8)
    frame[:, :67] = noise
    lumaycc.rgb_to_ycc(frame[:, :67], "4:1:1", out=frame[:, :67])
    assert np.array_equal(frame[:, :67], lumaycc.rgb_to_ycc(noise, "4:1:1")) and (frame[:, 67:] == 9).all()


@pytest.mark.parametrize("shape", [(0, 0, 3), (0, 5, 3), (4, 0, 3), (1, 1, 3)])
def test_empty_and_tiny(shape):
    rgb = np.full(shape, 200, np.uint8)
    ycc = lumaycc.rgb_to_ycc(rgb, "4:1:1")
    assert ycc.shape == shape and lumaycc.ycc_to_rgb(ycc).shape == shape
    assert lumaycc.read_ppm(lumaycc.write_ppm(rgb)).shape == shape
    assert lumaycc.listing(rgb) == b"200 200 200\n" * rgb[..., 0].size


REFUSALS = [
    (lambda: lumaycc.rgb_to_ycc([[[1, 2, 3]]]), TypeError, "must be a numpy array"),
    (lambda: lumaycc.rgb_to_ycc(np.zeros((2, 2, 3))), TypeError, "uint8 samples .* not float64"),
    (lambda: lumaycc.rgb_to_ycc(np.zeros((2, 2, 3), np.uint16)), TypeError, "not uint16"),
    (lambda: lumaycc.ycc_to_rgb(np.zeros((2, 2), np.uint8)), ValueError, r"\(height, width, 3\).* not \(2, 2\)"),
    (lambda: lumaycc.listing(np.zeros((2, 2, 4), np.uint8)), ValueError, r"not \(2, 2, 4\)"),
    (lambda: lumaycc.rgb_to_ycc(np.zeros((2, 2, 3), np.uint8), "4:2:0"), ValueError, "chroma must be .*'4:2:0'"),
    (lambda: lumaycc.rgb_to_ycc(np.zeros((2, 2, 3), np.uint8), 2), TypeError, "chroma must be a str"),
    (lambda: lumaycc.rgb_to_ycc(), TypeError, "missing its argument rgb"),
    (lambda: lumaycc.rgb_to_ycc(np.zeros((2, 2, 3), np.uint8), "4:4:4", None), TypeError, "out only by keyword"),
    (lambda: lumaycc.ycc_to_rgb(np.zeros((2, 2, 3), np.uint8), chroma="4:2:2"), TypeError,
     "unexpected keyword argument 'chroma'"),
    (lambda: lumaycc.rgb_to_ycc(np.zeros((2, 2, 3), np.uint8), out=np.zeros((2, 3, 3), np.uint8)),
     ValueError, r"out must have the shape of rgb, \(2, 2, 3\), not \(2, 3, 3\)"),
    (lambda: lumaycc.ycc_to_rgb(np.zeros((2, 2, 3), np.uint8), out=np.zeros((2, 2, 3), np.int8)),
     TypeError, "out must hold uint8"),
    (lambda: lumaycc.ycc_to_rgb(np.zeros((2, 2, 3), np.uint8), out=np.broadcast_to(np.zeros(3, np.uint8), (2, 2, 3))),
     ValueError, "out is read-only"),
    (lambda: lumaycc.rgb_to_ycc(np.broadcast_to(np.zeros(3, np.uint8), (1, 1 << 31, 3))), ValueError,
     "too large: the library takes at most 2147483647"),
    (lambda: lumaycc.write_ppm(np.zeros((2, 2, 3), np.float32)), TypeError, "image must hold uint8"),
    (lambda: lumaycc.ppm_header(-1, 2), ValueError, "0 to 2147483647, not -1 x 2"),
    # The library's own messages about the header, as the tools print them.
    (lambda: lumaycc.read_ppm(b""), ValueError, "^input is empty"),
    (lambda: lumaycc.read_ppm(b"\x89PNG\r\n\x1a\n"), ValueError, r'^input is not a PPM image \(it starts with "\\x89PNG"\)'),
    (lambda: lumaycc.read_ppm(b"P6\n4 4\n"), ValueError, "header"),
    (lambda: lumaycc.read_ppm(b"P6\n4 4\n255\nab"), ValueError, "shorter than its header says: 2 of the 48"),
    (lambda: lumaycc.read_ppm(io.BytesIO(b"P6\n" + b"x" * 70000)), ValueError, "65536"),
    (lambda: lumaycc.read_ppm(3.5), TypeError, ""),
]


@pytest.mark.parametrize("call,error,message", REFUSALS)
def test_refusals(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_read_ppm_sources_and_what_follows(tmp_path):
    ppm = SAMPLE.read_bytes()
    want = lumaycc.read_ppm(ppm)
    path = tmp_path / "in.ppm"
    raster = ppm[-want.size:]
    path.write_bytes(b"P6\n# a comment\n96 64\n255\n" + raster + b"after")
    for source in (path, str(path), bytearray(path.read_bytes()), memoryview(path.read_bytes())):
        assert np.array_equal(lumaycc.read_ppm(source), want)
    # From a file object exactly the image is read: the next reader gets the rest.
    stream = io.BytesIO(ppm + ppm + b"tail")
    assert np.array_equal(lumaycc.read_ppm(stream), want) and np.array_equal(lumaycc.read_ppm(stream), want)
    assert stream.read() == b"tail"
    with open(path, "rb", buffering=0) as raw:
        assert np.array_equal(lumaycc.read_ppm(raw), want) and raw.read() == b"after"
    # The array is the caller's to write, even from immutable bytes.
    assert lumaycc.read_ppm(ppm).flags.writeable
    # Written to a path and a file object, the bytes the tools write.
    lumaycc.write_ppm(want, tmp_path / "out.ppm")
    buffer = io.BytesIO()
    assert lumaycc.write_ppm(want, buffer) is None
    assert (tmp_path / "out.ppm").read_bytes() == buffer.getvalue() == b"P6\n96 64\n255\n" + raster


def test_four_threads_at_once(all_colours):
    """Four threads convert parts of one image at once, each into its own
    rows of a shared output; with the GIL released they overlap."""
    want = {c: lumaycc.rgb_to_ycc(all_colours, c) for c, _ in MODES[:2]}
    out = np.zeros_like(all_colours)
    back = np.zeros_like(all_colours)
    barrier = threading.Barrier(4)
    errors = []

    def work(k):
        try:
            rows = slice(k * 1024, (k + 1) * 1024)
            barrier.wait()
            for _ in range(3):
                lumaycc.rgb_to_ycc(all_colours[rows], "4:2:2", out=out[rows])
                lumaycc.ycc_to_rgb(want["4:4:4"][rows], out=back[rows])
                # A layout copied first, in the thread.
                assert np.array_equal(lumaycc.rgb_to_ycc(all_colours[rows, ::-1]), want["4:4:4"][rows, ::-1])
        except Exception as e:  # reported below, in the main thread
            errors.append(e)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    assert np.array_equal(out, want["4:2:2"])
    assert np.array_equal(back, lumaycc.ycc_to_rgb(want["4:4:4"]))


def test_help_and_stubs():
    assert "4:2:2" in lumaycc.rgb_to_ycc.__doc__ and "out" in lumaycc.ycc_to_rgb.__doc__
    assert "lumamerge" in lumaycc.listing.__doc__ and "file object" in lumaycc.read_ppm.__doc__
    folder = pathlib.Path(lumaycc.__file__).parent
    assert (folder / "py.typed").exists()
    stubs = (folder / "__init__.pyi").read_text()
    for name in lumaycc.__all__:
        assert name in stubs, name
    assert lumaycc.__version__ == lumaycc.LIBRARY_VERSION
