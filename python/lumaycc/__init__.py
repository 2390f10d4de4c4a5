# SPDX-License-Identifier: MIT
"""Exact conversion of 8-bit images between RGB and Y/Cb/Cr, as the
lumasplit and lumamerge tools do it, on numpy arrays.

Images are numpy arrays of shape (height, width, 3) and dtype uint8, in any
layout numpy can describe. The conversions, the listing and the P6 header
rules are those of libluma, linked into this module:

    rgb_to_ycc(rgb, chroma="4:4:4", *, out=None)   lumasplit -freq 1, 2, 3
    ycc_to_rgb(ycc, *, out=None)                   lumamerge's image
    listing(rgb)                                   lumamerge's listing, bytes
    read_ppm(source)                               a P6 image as an array
    write_ppm(image, file=None)                    an array as a P6 image

chroma is "4:4:4", "4:2:2" or "4:1:1" (also CHROMA_444, CHROMA_422,
CHROMA_411). The conversions release the GIL while they run, so threads
convert at once.
"""
import os

from ._lumaycc import LIBRARY_VERSION, _NEED_MORE_INPUT, _check_image, _parse_header, listing, ppm_header, rgb_to_ycc, ycc_to_rgb

__all__ = ["CHROMA_444", "CHROMA_422", "CHROMA_411", "LIBRARY_VERSION", "listing", "ppm_header", "read_ppm",
           "rgb_to_ycc", "write_ppm", "ycc_to_rgb"]
__version__ = LIBRARY_VERSION

CHROMA_444 = "4:4:4"
CHROMA_422 = "4:2:2"
CHROMA_411 = "4:1:1"

# The longest header line the tools take, newline included: a longer one is
# refused once read, so that a source with no newline in sight ends.
_LINE = 65537


def _image(data, offset, width, height):
    import numpy as np

    return np.frombuffer(data, np.uint8, 3 * width * height, offset).reshape(height, width, 3).copy()


def read_ppm(source):
    """read_ppm(source) -> numpy.ndarray

    The P6 image at the start of source, as a new (height, width, 3) uint8
    array; its header read by the tools' rules (the library's). source is
    bytes-like (bytes, bytearray, memoryview), a path (str or os.PathLike),
    or a binary file object opened for reading, from which exactly the
    header and the raster are read, so what follows (lumamerge's listing,
    the next image) is left for the next reader. What follows the raster in
    bytes or a file is ignored.

    Raises ValueError with the tools' message when the header is refused,
    or when the input ends inside the header or the raster.
    """
    if isinstance(source, (str, os.PathLike)):
        with open(source, "rb") as f:
            return read_ppm(f)
    if hasattr(source, "read"):
        # Line by line, as the header is lines: nothing past it is taken.
        data = bytearray()
        while True:
            status, width, height, offset, size, message = _parse_header(data)
            if status != _NEED_MORE_INPUT:
                break
            line = source.readline(_LINE + 1)
            if not line:
                break
            data += line
        if status == 0:
            while len(data) < offset + size:
                piece = source.read(offset + size - len(data))
                if not piece:
                    break
                data += piece
    else:
        data = memoryview(source).cast("B")
        status, width, height, offset, size, message = _parse_header(data)
    if status != 0:
        raise ValueError(message)
    if len(data) - offset < size:
        raise ValueError("input is shorter than its header says: %d of the %d raster bytes of a %dx%d image"
                         % (len(data) - offset, size, width, height))
    return _image(data, offset, width, height)


def write_ppm(image, file=None):
    """write_ppm(image, file=None) -> bytes | None

    The P6 image the tools write for image, a (height, width, 3) uint8
    array in any layout: the header b"P6\\n<width> <height>\\n255\\n" and
    the raster. Returned as bytes when file is None; otherwise written to
    file, a path (str or os.PathLike, created or replaced) or a binary file
    object, and None returned. Errors as for rgb_to_ycc.
    """
    import numpy as np

    _check_image(image)
    header = ppm_header(image.shape[1], image.shape[0])
    raster = memoryview(np.ascontiguousarray(image).reshape(-1))
    if file is None:
        return header + raster
    if isinstance(file, (str, os.PathLike)):
        with open(file, "wb") as f:
            f.write(header)
            f.write(raster)
    else:
        file.write(header)
        file.write(raster)
    return None
