// SPDX-License-Identifier: MIT
// lumamerge's colour transform on integer numerators in fixed point, for any
// machine: per pixel, table lookups and sums, with no multiplication.
#include "inverse/inverse_kernels.h"
#include "kernels/integer_matrix.h"

#include <algorithm>

namespace luma {

namespace {

// k * v / 10000 in 32.32 for each weight and sample (Y as it is, Cb and Cr
// less 128, so that a sample adding nothing is 0, 128, 128).
struct tables {
    std::int64_t t[9][256];
};

constexpr tables make_tables(const integer_matrix& m)
{
    tables n{};
    for (int k = 0; k < 9; ++k)
        for (int v = 0; v < 256; ++v)
            n.t[k][v] = decimal_fixed_point(std::int64_t{m.k[k]} * (k % 3 == 0 ? v : v - 128));
    return n;
}

// The matrix of the tools and the library has its tables built at compile
// time, in read-only storage: a call then needs no 18 KiB of the caller's
// stack, which a small thread may not have.
constexpr integer_matrix inverse_form = integer_form(inverse_matrix);
static_assert(inverse_form.usable);
constexpr tables inverse_tables = make_tables(inverse_form);

// The integer part rounds down: below 0 it is at most -1, and from 255 up
// at least 255, so clamping it gives the sample.
std::uint8_t sample(std::int64_t fixed)
{
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(fixed >> 32, 0, 255));
}

// A pixel with a numerator near an integer (rare), into out: the doubles
// decide, unless every term is exact (see kernels/integer_matrix.h).
// Nothing of the pixel is stored before its samples are read, so this holds
// in place too.
[[gnu::noinline]] void pixel_on_boundary(const integer_matrix& m, const std::uint8_t* s, std::uint8_t* out,
                                         std::int64_t v0, std::int64_t v1, std::int64_t v2, const double d[9])
{
    const bool exact = (!m.inexact[0] || s[0] == 0) && (!m.inexact[1] || s[1] == 128) && (!m.inexact[2] || s[2] == 128);
    if (!exact) {
        lumamerge_pixels_reference(s, out, 1, d);
        return;
    }
    out[0] = sample(v0);
    out[1] = sample(v1);
    out[2] = sample(v2);
}

// Inlined into each caller, so that the tables' address is known there (the
// static ones, or a frame's own): passed as a pointer instead, every lookup
// costs an address computation, and the kernel measurably slows.
[[gnu::always_inline]] inline void transform_pixels(const std::int64_t (&t)[9][256], const integer_matrix& m,
                                                    const std::uint8_t* ycc, std::uint8_t* out, std::size_t pixels,
                                                    const double d[9])
{
    for (std::size_t i = 0; i < pixels; ++i) {
        // Samples into locals first: stores through `out` could alias them.
        const std::uint8_t* s = ycc + 3 * i;
        const std::uint8_t y = s[0], cb = s[1], cr = s[2];
        const std::int64_t v[3] = {t[0][y] + t[1][cb] + t[2][cr], t[3][y] + t[4][cb] + t[5][cr],
                                   t[6][y] + t[7][cb] + t[8][cr]};
        if (decimal_fixed_point_near_integer(v[0]) || decimal_fixed_point_near_integer(v[1])
            || decimal_fixed_point_near_integer(v[2])) {
            pixel_on_boundary(m, s, out + 3 * i, v[0], v[1], v[2], d);
            continue;
        }
        for (std::size_t r = 0; r < 3; ++r)
            out[3 * i + r] = sample(v[r]);
    }
}

// Another matrix, which only a direct caller of the core has: its tables
// built for each row (slow, but no call of the tools or the library comes
// here) on the stack, in a frame of its own that the tools' matrix never
// enters.
[[gnu::noinline]] void transform_with_own_tables(const integer_matrix& m, const std::uint8_t* ycc, std::uint8_t* out,
                                                 std::size_t width, const double d[9])
{
    const tables n = make_tables(m);
    transform_pixels(n.t, m, ycc, out, width, d);
}

}  // namespace

void lumamerge_row_portable(const lumamerge_setup& s, const std::uint8_t* ycc, std::uint8_t* out, std::size_t width)
{
    if (same_weights(s.m, inverse_form))
        transform_pixels(inverse_tables.t, s.m, ycc, out, width, s.d);
    else
        transform_with_own_tables(s.m, ycc, out, width, s.d);
}

}  // namespace luma
