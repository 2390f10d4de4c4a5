# SPDX-License-Identifier: MIT
import os
from typing import BinaryIO, Final, Literal, Optional, Union, overload

import numpy as np
import numpy.typing as npt

Image = npt.NDArray[np.uint8]
Chroma = Literal["4:4:4", "4:2:2", "4:1:1"]
BytesLike = Union[bytes, bytearray, memoryview]
Path = Union[str, "os.PathLike[str]", "os.PathLike[bytes]"]

CHROMA_444: Final = "4:4:4"
CHROMA_422: Final = "4:2:2"
CHROMA_411: Final = "4:1:1"
LIBRARY_VERSION: Final[str]
__version__: Final[str]

def rgb_to_ycc(rgb: Image, chroma: Chroma = "4:4:4", *, out: Optional[Image] = None) -> Image: ...
def ycc_to_rgb(ycc: Image, *, out: Optional[Image] = None) -> Image: ...
def listing(rgb: Image) -> bytes: ...
def ppm_header(width: int, height: int) -> bytes: ...
def read_ppm(source: Union[BytesLike, Path, BinaryIO]) -> Image: ...
@overload
def write_ppm(image: Image, file: None = None) -> bytes: ...
@overload
def write_ppm(image: Image, file: Union[Path, BinaryIO]) -> None: ...
