// SPDX-License-Identifier: MIT
// lumasplit's colour transform on integer numerators in fixed point, for any
// machine: per pixel, table lookups and sums, with no multiplication.
#include "forward/forward_kernels.h"
#include "kernels/integer_matrix.h"

#include <algorithm>

namespace luma {
namespace {

struct tables {
    std::int64_t t[9][256];    // k * v / 10000 in 32.32, chroma offset in Cb's and Cr's first column
    unsigned char inexact[3];  // 0xff where a non-integer weight meets input i

    constexpr std::int64_t row(int r, std::uint8_t red, std::uint8_t green, std::uint8_t blue) const
    {
        return t[3 * r][red] + t[3 * r + 1][green] + t[3 * r + 2][blue];
    }

    // A sample whose numerator may be a multiple of 10000 is decided by the
    // doubles, unless every sample meeting a non-integer weight is zero: then
    // every term is exact and so is the sum.
    constexpr bool exact(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const
    {
        return ((red & inexact[0]) | (green & inexact[1]) | (blue & inexact[2])) == 0;
    }
};

// Tables in 32.32 fixed point for a usable form.
constexpr tables make_tables(const integer_matrix& m)
{
    tables n{};
    for (int k = 0; k < 9; ++k)
        for (int v = 0; v < 256; ++v)
            n.t[k][v] = decimal_fixed_point(std::int64_t{m.k[k]} * v)
                        + (k == 3 || k == 6 ? std::int64_t{128} << 32 : 0);
    for (int i = 0; i < 3; ++i)
        n.inexact[i] = m.inexact[i] ? 0xff : 0;
    return n;
}

// The matrix of the tools and the library has its tables built at compile
// time, in read-only storage: a call then needs no 18 KiB of the caller's
// stack, which a small thread may not have.
constexpr integer_matrix forward_form = lumasplit_integer_form(forward_matrix);
static_assert(forward_form.usable);
constexpr tables forward_tables = make_tables(forward_form);

// Every numerator is at least 0 (lumasplit_integer_form), so the integer
// part is the value truncated toward zero.
std::uint8_t sample(std::int64_t fixed)
{
    return static_cast<std::uint8_t>(fixed >> 32);
}

// A group at s with a numerator near an integer (rare), into d: the doubles
// decide each pixel whose numerator lies on a boundary that a non-integer
// weight meets, where only the first pixel's chroma counts, and the
// integers the rest. The numerators are worked out again here: handed over,
// they would have to sit in memory for every group. Nothing of the group is
// stored before its samples are read, so this holds in place too.
template <std::size_t group>
[[gnu::noinline]] void group_on_boundary(const tables& n, const std::uint8_t* s, std::uint8_t* d, std::size_t pixels,
                                         const double c[9])
{
    const std::int64_t cb = n.row(1, s[0], s[1], s[2]);
    const std::int64_t cr = n.row(2, s[0], s[1], s[2]);
    std::uint8_t chroma[2] = {sample(cb), sample(cr)};
    const bool chroma_boundary = decimal_fixed_point_near_integer(cb) || decimal_fixed_point_near_integer(cr);
    std::uint8_t y[group];
    for (std::size_t j = 0; j < pixels; ++j) {
        const std::int64_t luma = n.row(0, s[3 * j], s[3 * j + 1], s[3 * j + 2]);
        y[j] = sample(luma);
        const bool boundary = decimal_fixed_point_near_integer(luma) || (j == 0 && chroma_boundary);
        if (!boundary || n.exact(s[3 * j], s[3 * j + 1], s[3 * j + 2]))
            continue;
        std::uint8_t exact[3];
        lumasplit_pixels_reference(s + 3 * j, exact, 1, 1, c);
        y[j] = exact[0];
        if (j == 0) {
            chroma[0] = exact[1];
            chroma[1] = exact[2];
        }
    }
    for (std::size_t j = 0; j < pixels; ++j) {
        d[3 * j] = y[j];
        d[3 * j + 1] = chroma[0];
        d[3 * j + 2] = chroma[1];
    }
}

// Inlined into each caller, so that the tables' address is known there (the
// static ones, or a frame's own): passed as a pointer instead, every lookup
// costs an address computation, and the kernel measurably slows.
template <std::size_t group>
[[gnu::always_inline]] inline void transform(const tables& n, const std::uint8_t* src, std::uint8_t* dst,
                                             std::size_t width, const double c[9])
{
    // One group at a time: its first pixel's chroma, then every pixel's Y.
    for (std::size_t x = 0; x < width; x += group) {
        const std::size_t pixels = std::min(group, width - x);
        const std::uint8_t* s = src + 3 * x;
        std::uint8_t* d = dst + 3 * x;
        // Every numerator before any store (`d` may be `s`: in place).
        const std::uint8_t r0 = s[0], g0 = s[1], b0 = s[2];
        const std::int64_t cb = n.row(1, r0, g0, b0);
        const std::int64_t cr = n.row(2, r0, g0, b0);
        bool boundary = decimal_fixed_point_near_integer(cb) || decimal_fixed_point_near_integer(cr);
        std::int64_t luma[group];
        for (std::size_t j = 0; j < pixels; ++j) {
            luma[j] = n.row(0, s[3 * j], s[3 * j + 1], s[3 * j + 2]);
            boundary |= decimal_fixed_point_near_integer(luma[j]);
        }
        if (boundary) {
            group_on_boundary<group>(n, s, d, pixels, c);
            continue;
        }
        for (std::size_t j = 0; j < pixels; ++j) {
            d[3 * j] = sample(luma[j]);
            d[3 * j + 1] = sample(cb);
            d[3 * j + 2] = sample(cr);
        }
    }
}

// Another matrix, which only a direct caller of the core has: its tables
// built for each row (slow, but no call of the tools or the library comes
// here) on the stack, in a frame of its own that the tools' matrix never
// enters.
template <std::size_t group>
[[gnu::noinline]] void transform_with_own_tables(const integer_matrix& m, const std::uint8_t* rgb, std::uint8_t* out,
                                                 std::size_t width, const double c[9])
{
    const tables n = make_tables(m);
    transform<group>(n, rgb, out, width, c);
}

}  // namespace

template <std::size_t group>
void lumasplit_row_portable(const lumasplit_setup& s, const std::uint8_t* rgb, std::uint8_t* out, std::size_t width)
{
    if (same_weights(s.m, forward_form))
        transform<group>(forward_tables, rgb, out, width, s.c);
    else
        transform_with_own_tables<group>(s.m, rgb, out, width, s.c);
}

template void lumasplit_row_portable<1>(const lumasplit_setup&, const std::uint8_t*, std::uint8_t*, std::size_t);
template void lumasplit_row_portable<2>(const lumasplit_setup&, const std::uint8_t*, std::uint8_t*, std::size_t);
template void lumasplit_row_portable<4>(const lumasplit_setup&, const std::uint8_t*, std::uint8_t*, std::size_t);

}  // namespace luma
