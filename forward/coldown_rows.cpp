// SPDX-License-Identifier: MIT
// Chroma decimation by groups of pixels: the reference row, the portable one,
// and the stage that walks the rows with the chosen kernel, shared by
// coldown_422 and coldown_411.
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

namespace {

// A whole group at a time, its length known to the compiler.
template <std::size_t group>
void decimate(const std::uint8_t* src, std::uint8_t* dst, std::size_t width)
{
    std::size_t x = 0;
    for (; x + group <= width; x += group) {
        const std::uint8_t* s = src + 3 * x;
        std::uint8_t* d = dst + 3 * x;
        const std::uint8_t cb = s[1], cr = s[2];
        for (std::size_t j = 0; j < group; ++j) {
            d[3 * j] = s[3 * j];
            d[3 * j + 1] = cb;
            d[3 * j + 2] = cr;
        }
    }
    coldown_row_reference(src + 3 * x, dst + 3 * x, width - x, group);
}

}  // namespace

void coldown_row_portable(const std::uint8_t* in, std::uint8_t* out, std::size_t width, std::size_t group)
{
    if (group == 2)
        decimate<2>(in, out, width);
    else
        decimate<4>(in, out, width);
}

namespace {

using row_function = void (*)(const std::uint8_t*, std::uint8_t*, std::size_t, std::size_t);

// The row body of kernel set `k` for groups of `group`: the portable body
// holds for groups of 2 and 4, and serves the SIMD sets.
row_function row_of(kernel k, std::size_t group)
{
    if (k == kernel::reference || (group != 2 && group != 4))
        return coldown_row_reference;
    return coldown_row_portable;
}

}  // namespace

void coldown_rows(kernel k, const std::uint8_t* in, std::uint8_t* out, std::size_t width, std::size_t rows,
                  std::size_t group)
{
    if (width == 0 || rows == 0)  // never walk up to 2^31 empty rows
        return;
    if (group <= 1) {
        std::memcpy(out, in, 3 * width * rows);
        return;
    }
    const row_function row = row_of(k, group);
    const std::size_t bytes = 3 * width;
    for (std::size_t y = 0; y < rows; ++y)
        row(in + bytes * y, out + bytes * y, width, group);
}

}  // namespace luma
