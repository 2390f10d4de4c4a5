// SPDX-License-Identifier: MIT
// RGB to Y/Cb/Cr over rows: the reference evaluation of lumasplit's colour
// transform, the choice of row body, made once per setup, and the stage that
// walks the rows with it.
#include "forward/forward_kernels.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <limits>

// The results are defined on IEEE doubles evaluated one operation at a time;
// refuse to build where that is not what `double` does.
static_assert(std::numeric_limits<double>::is_iec559, "double must be IEEE 754 binary64");
static_assert(FLT_EVAL_METHOD == 0,
              "double expressions must be evaluated in double (on 32-bit x86: -msse2 -mfpmath=sse)");

namespace luma {

void lumasplit_pixels_reference(const std::uint8_t* rgb, std::uint8_t* out, std::size_t pixels, std::size_t group,
                             const double c[9])
{
    // Y  = (R*c0 + G*c1) + B*c2
    // Cb = ((R*c3 + G*c4) + B*c5) + 128
    // Cr = ((R*c6 + G*c7) + B*c8) + 128
    // each product and sum rounded on its own (the build forbids contraction
    // into FMA), then truncated toward zero, low eight bits kept.
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::size_t p = 3 * i;
        const double r = rgb[p];
        const double g = rgb[p + 1];
        const double b = rgb[p + 2];
        const double y = (r * c[0] + g * c[1]) + b * c[2];
        out[p] = static_cast<std::uint8_t>(static_cast<int>(y));
        const std::size_t first = 3 * (i - i % group);
        if (first != p) {  // a later pixel of a group: the group's first chroma
            out[p + 1] = out[first + 1];
            out[p + 2] = out[first + 2];
            continue;
        }
        const double cb = ((r * c[3] + g * c[4]) + b * c[5]) + 128.0;
        const double cr = ((r * c[6] + g * c[7]) + b * c[8]) + 128.0;
        out[p + 1] = static_cast<std::uint8_t>(static_cast<int>(cb));
        out[p + 2] = static_cast<std::uint8_t>(static_cast<int>(cr));
    }
}

void lumasplit_flagged_reference(const std::uint8_t* rgb, std::uint8_t* out, std::size_t pixels,
                                 std::uint32_t flagged, std::size_t group, const double c[9])
{
    for (; flagged != 0; flagged &= flagged - 1) {
        const auto j = static_cast<std::size_t>(std::countr_zero(flagged));
        std::uint8_t exact[3];
        lumasplit_pixels_reference(rgb + 3 * j, exact, 1, 1, c);
        out[3 * j] = exact[0];
        if (j % group != 0)
            continue;
        for (std::size_t i = j; i < j + group && i < pixels; ++i) {
            out[3 * i + 1] = exact[1];
            out[3 * i + 2] = exact[2];
        }
    }
}

namespace {

using row_function = decltype(lumasplit_setup::row);

void reference_row(const lumasplit_setup& s, const std::uint8_t* rgb, std::uint8_t* out, std::size_t width)
{
    lumasplit_pixels_reference(rgb, out, width, s.group, s.c);
}

// A kernel set's body for groups of `group` pixels, 1, 2 or 4.
row_function by_group(std::size_t group, row_function one, row_function two, row_function four)
{
    return group == 1 ? one : group == 2 ? two : four;
}

}  // namespace

lumasplit_setup lumasplit_setup_for(kernel k, const double c[9], std::size_t group)
{
    lumasplit_setup s{};
    std::copy_n(c, 9, s.c);
    s.group = group == 0 ? 1 : group;
    s.m = lumasplit_integer_form(c);
    s.row = reference_row;
    // The kernels hold for four-decimal matrices whose values stay in
    // 0..255, and for groups of 1, 2 and 4: the reference takes the rest.
    if (!s.m.usable || (s.group != 1 && s.group != 2 && s.group != 4))
        return s;
    switch (k) {
    case kernel::reference: break;
#if LUMA_X86_KERNELS
    case kernel::avx2:
        s.row = by_group(s.group, lumasplit_row_avx2<1>, lumasplit_row_avx2<2>, lumasplit_row_avx2<4>);
        break;
    case kernel::avx512:
        s.row = by_group(s.group, lumasplit_row_avx512<1>, lumasplit_row_avx512<2>, lumasplit_row_avx512<4>);
        break;
#else
    case kernel::avx2:
    case kernel::avx512:
#endif
    case kernel::portable:
        s.row = by_group(s.group, lumasplit_row_portable<1>, lumasplit_row_portable<2>, lumasplit_row_portable<4>);
        break;
    }
    return s;
}

void lumasplit_rows(const lumasplit_setup& s, const std::uint8_t* rgb, std::size_t rgb_stride, std::uint8_t* out,
                    std::size_t out_stride, std::size_t width, std::size_t rows)
{
    if (width == 0 || rows == 0)  // never walk up to 2^31 empty rows
        return;
    if (s.group == 1 && rgb_stride == 3 * width && out_stride == 3 * width) {  // no groups, no gaps: one long row
        width *= rows;
        rows = 1;
    }
    for (std::size_t y = 0; y < rows; ++y)
        s.row(s, rgb + rgb_stride * y, out + out_stride * y, width);
}

void lumasplit_rows(kernel k, const std::uint8_t* rgb, std::size_t rgb_stride, std::uint8_t* out,
                    std::size_t out_stride, std::size_t width, std::size_t rows, std::size_t group, const double c[9])
{
    lumasplit_rows(lumasplit_setup_for(k, c, group), rgb, rgb_stride, out, out_stride, width, rows);
}

void lumasplit_rows(kernel k, const std::uint8_t* rgb, std::uint8_t* out, std::size_t width, std::size_t rows,
                    std::size_t group, const double c[9])
{
    lumasplit_rows(k, rgb, 3 * width, out, 3 * width, width, rows, group, c);
}

}  // namespace luma
