// SPDX-License-Identifier: MIT
// Chroma decimation by groups of pixels: the reference row, and the stage
// that walks the rows with it, shared by coldown_422 and coldown_411.
#include "forward/forward_kernels.h"

#include <cstring>

namespace luma {

void coldown_row_reference(const std::uint8_t* in, std::uint8_t* out, std::size_t width, std::size_t group)
{
    // Column x takes Y from itself, Cb and Cr from column x - x mod group.
    for (std::size_t x = 0; x < width; ++x) {
        const std::size_t p = 3 * x;
        const std::size_t first = p - 3 * (x % group);
        out[p] = in[p];
        out[p + 1] = in[first + 1];
        out[p + 2] = in[first + 2];
    }
}

void coldown_rows(kernel, const std::uint8_t* in, std::uint8_t* out, std::size_t width, std::size_t rows,
                  std::size_t group)
{
    if (width == 0 || rows == 0)  // never walk up to 2^31 empty rows
        return;
    if (group <= 1) {
        std::memcpy(out, in, 3 * width * rows);
        return;
    }
    const std::size_t bytes = 3 * width;
    for (std::size_t y = 0; y < rows; ++y)
        coldown_row_reference(in + bytes * y, out + bytes * y, width, group);
}

}  // namespace luma
