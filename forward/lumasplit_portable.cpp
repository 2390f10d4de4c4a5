// SPDX-License-Identifier: MIT
// lumasplit's colour transform on integer numerators, for any machine.
#include "forward/forward_kernels.h"
#include "kernels/integer_matrix.h"

#include <algorithm>

namespace {

struct numerators {
    std::int32_t t[9][256];  // k * v, with the chroma offset in Cb's and Cr's first column
    unsigned char inexact[3];  // 0xff where a non-integer weight meets input i

    std::int32_t row(int r, const std::uint8_t* px) const
    {
        return t[3 * r][px[0]] + t[3 * r + 1][px[1]] + t[3 * r + 2][px[2]];
    }

    // Whether the double evaluation must decide this numerator's sample.
    bool on_boundary(std::int32_t n, const std::uint8_t* px) const
    {
        return n % 10000 == 0 && ((px[0] & inexact[0]) | (px[1] & inexact[1]) | (px[2] & inexact[2])) != 0;
    }
};

}  // namespace

void lumasplit_rows_portable(const std::uint8_t* rgb, std::uint8_t* out, std::size_t width, std::size_t rows,
                             std::size_t group, const double c[9])
{
    const integer_matrix m = lumasplit_integer_form(c);
    if (!m.usable) {
        lumasplit_rows_reference(rgb, out, width, rows, group, c);
        return;
    }
    numerators n;
    for (int k = 0; k < 9; ++k)
        for (int v = 0; v < 256; ++v)
            n.t[k][v] = m.k[k] * v + (k == 3 || k == 6 ? lumasplit_chroma_offset : 0);
    for (int i = 0; i < 3; ++i)
        n.inexact[i] = m.inexact[i] ? 0xff : 0;

    for (std::size_t y = 0; y < rows; ++y) {
        const std::uint8_t* src = rgb + 3 * width * y;
        std::uint8_t* dst = out + 3 * width * y;
        // One run at a time: its first pixel's chroma, then every pixel's Y.
        // All numerators are non-negative, so division truncates as the
        // doubles do.
        for (std::size_t x = 0; x < width; x += group) {
            const std::size_t pixels = std::min(group, width - x);
            const std::uint8_t* s = src + 3 * x;
            std::uint8_t* d = dst + 3 * x;
            const std::int32_t cb = n.row(1, s);
            const std::int32_t cr = n.row(2, s);
            bool boundary = n.on_boundary(cb, s) || n.on_boundary(cr, s);
            for (std::size_t j = 0; j < pixels; ++j) {
                const std::int32_t luma = n.row(0, s + 3 * j);
                boundary |= n.on_boundary(luma, s + 3 * j);
                d[3 * j] = static_cast<std::uint8_t>(luma / 10000);
                d[3 * j + 1] = static_cast<std::uint8_t>(cb / 10000);
                d[3 * j + 2] = static_cast<std::uint8_t>(cr / 10000);
            }
            if (boundary)
                lumasplit_run_reference(s, d, pixels, group, c);
        }
    }
}
