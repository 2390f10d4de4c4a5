// SPDX-License-Identifier: MIT
// Y/Cb/Cr to RGB over rows: the reference evaluation of lumamerge's colour
// transform, the choice of row body, made once per setup, and the stage that
// walks the rows with it.
#include "inverse/inverse_kernels.h"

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
namespace {

std::uint8_t clamp_to_sample(double v)
{
    if (v > 255.0)
        return 255;
    if (v < 0.0)
        return 0;
    return static_cast<std::uint8_t>(v);
}

}  // namespace

void lumamerge_pixels_reference(const std::uint8_t* ycc, std::uint8_t* out, std::size_t pixels, const double d[9])
{
    const std::size_t bytes = 3 * pixels;
    // With Cb' = Cb - 128 and Cr' = Cr - 128 taken on integers:
    // R = (Y*d0 + Cb'*d1) + Cr'*d2
    // G = (Y*d3 + Cb'*d4) + Cr'*d5
    // B = (Y*d6 + Cb'*d7) + Cr'*d8
    // each product and sum rounded on its own, then clamped to 0..255 and
    // truncated toward zero.
    for (std::size_t p = 0; p < bytes; p += 3) {
        const double y = ycc[p];
        const double cb = ycc[p + 1] - 128;
        const double cr = ycc[p + 2] - 128;
        out[p] = clamp_to_sample((y * d[0] + cb * d[1]) + cr * d[2]);
        out[p + 1] = clamp_to_sample((y * d[3] + cb * d[4]) + cr * d[5]);
        out[p + 2] = clamp_to_sample((y * d[6] + cb * d[7]) + cr * d[8]);
    }
}

void lumamerge_flagged_reference(const std::uint8_t* ycc, std::uint8_t* out, std::uint32_t flagged, const double d[9])
{
    for (; flagged != 0; flagged &= flagged - 1) {
        const auto j = static_cast<std::size_t>(std::countr_zero(flagged));
        lumamerge_pixels_reference(ycc + 3 * j, out + 3 * j, 1, d);
    }
}

namespace {

void reference_row(const lumamerge_setup& s, const std::uint8_t* ycc, std::uint8_t* out, std::size_t width)
{
    lumamerge_pixels_reference(ycc, out, width, s.d);
}

}  // namespace

lumamerge_setup lumamerge_setup_for(kernel k, const double d[9])
{
    lumamerge_setup s{};
    std::copy_n(d, 9, s.d);
    s.m = integer_form(d);
    s.row = reference_row;
    // The kernels hold for four-decimal matrices: the reference takes the
    // rest.
    if (!s.m.usable)
        return s;
    switch (k) {
    case kernel::reference: break;
#if LUMA_X86_KERNELS
    case kernel::avx2: s.row = lumamerge_row_avx2; break;
    case kernel::avx512: s.row = lumamerge_row_avx512; break;
#else
    case kernel::avx2:
    case kernel::avx512:
#endif
    case kernel::portable: s.row = lumamerge_row_portable; break;
    }
    return s;
}

void lumamerge_rows(const lumamerge_setup& s, const std::uint8_t* ycc, std::size_t ycc_stride, std::uint8_t* out,
                    std::size_t out_stride, std::size_t width, std::size_t rows)
{
    if (width == 0 || rows == 0)  // never walk up to 2^31 empty rows
        return;
    if (ycc_stride == 3 * width && out_stride == 3 * width) {  // no gaps: one long row
        width *= rows;
        rows = 1;
    }
    for (std::size_t y = 0; y < rows; ++y)
        s.row(s, ycc + ycc_stride * y, out + out_stride * y, width);
}

void lumamerge_pixels(const lumamerge_setup& s, const std::uint8_t* ycc, std::uint8_t* out, std::size_t pixels)
{
    lumamerge_rows(s, ycc, 3 * pixels, out, 3 * pixels, pixels, 1);
}

void lumamerge_rows(kernel k, const std::uint8_t* ycc, std::size_t ycc_stride, std::uint8_t* out, std::size_t out_stride,
                    std::size_t width, std::size_t rows, const double d[9])
{
    lumamerge_rows(lumamerge_setup_for(k, d), ycc, ycc_stride, out, out_stride, width, rows);
}

void lumamerge_pixels(kernel k, const std::uint8_t* ycc, std::uint8_t* out, std::size_t pixels, const double d[9])
{
    lumamerge_pixels(lumamerge_setup_for(k, d), ycc, out, pixels);
}

}  // namespace luma
