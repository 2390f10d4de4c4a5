// SPDX-License-Identifier: MIT
// Chroma decimation by runs of pixels: the reference loop and the choice of
// kernel, shared by coldown_422 and coldown_411.
#include "forward/forward_kernels.h"

#include <cstring>

void coldown_rows_reference(const std::uint8_t* in, std::uint8_t* out, std::size_t width, std::size_t rows,
                            std::size_t group)
{
    // Column x takes Y from itself, Cb and Cr from column x - x mod group.
    for (std::size_t y = 0; y < rows; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t p = 3 * (width * y + x);
            const std::size_t first = p - 3 * (x % group);
            out[p] = in[p];
            out[p + 1] = in[first + 1];
            out[p + 2] = in[first + 2];
        }
}

void coldown_rows(kernel k, const std::uint8_t* in, std::uint8_t* out, std::size_t width, std::size_t rows,
                  std::size_t group)
{
    if (width == 0 || rows == 0)  // never walk up to 2^31 empty rows
        return;
    if (group <= 1) {
        std::memcpy(out, in, 3 * width * rows);
        return;
    }
    switch (k) {
    case kernel::reference:
    case kernel::portable: coldown_rows_reference(in, out, width, rows, group); return;
    case kernel::avx2:
#if defined(LUMA_X86_KERNELS)
        coldown_rows_avx2(in, out, width, rows, group);
#else
        coldown_rows_reference(in, out, width, rows, group);
#endif
        return;
    }
}
