// SPDX-License-Identifier: MIT
// The core of lumasplit's stages: the forward matrix, and the row functions
// with one body per kernel set (see kernels/kernel.h), for the stages, the
// library and the tests that run each in turn. Nothing here allocates, does
// I/O or throws.
//
// A transform kernel converts one row of `width` RGB pixels at `rgb` into
// Y/Cb/Cr at `out` with the matrix c[0..8] (forward/lumasplit_rows.cpp gives
// the equations) and gives every group of `group` pixels of the row (1, 2 or
// 4; a shorter last group at its end) the Cb and Cr of the group's first
// pixel, so that groups of 2 or 4 yield the bytes of coldown_422 or
// coldown_411 applied to the full-chroma result. The decimator does that
// sharing alone, from a Y/Cb/Cr row `in` to `out`. Every kernel writes exactly
// the bytes of the reference kernel and reads and writes nothing outside the
// 3 * width bytes of its row; the stages walk the rows, one after another or
// a stride apart, and leave the bytes between them alone. Input and output
// may be the same buffer with the same stride (in place); they must not
// overlap otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/integer_matrix.h"
#include "kernels/kernel.h"

namespace luma {

// The forward matrix, row-major: row 0 weighs R, G, B for Y, row 1 for Cb,
// row 2 for Cr. Each is the double nearest to the decimal shown.
inline constexpr double forward_matrix[9] = {
    0.2989, 0.5886, 0.1145,
    -0.1687, -0.3312, 0.5,
    0.5, -0.4183, -0.0816,
};

// What the transform works out once and hands to every row: the matrix, the
// group, the matrix's integer form, and the row body that applies to them.
// It holds no pointer into the caller's data, so one setup may serve any
// number of calls, on any number of threads at once.
struct lumasplit_setup {
    double c[9];
    std::size_t group;  // 1, 2 or 4 for the kernels; the reference takes any
    integer_matrix m;   // lumasplit_integer_form(c)
    void (*row)(const lumasplit_setup&, const std::uint8_t* rgb, std::uint8_t* out, std::size_t width);
};

// The setup of kernel set `k` for the matrix c[0..8] and groups of `group`
// pixels (0 is taken as 1): the row body of `k` where it applies to this
// matrix and group, the reference row otherwise. A build without the x86
// kernels gives the portable body for their sets.
lumasplit_setup lumasplit_setup_for(kernel k, const double c[9], std::size_t group);

// The transform of `rows` rows of `width` pixels, `rgb_stride` and
// `out_stride` bytes apart (at least 3 * width), with s.row for each row; rows
// one after another with no groups to share are walked as one long row.
void lumasplit_rows(const lumasplit_setup& s, const std::uint8_t* rgb, std::size_t rgb_stride, std::uint8_t* out,
                    std::size_t out_stride, std::size_t width, std::size_t rows);

// The same with the setup built for this call alone, of rows a stride apart
// or one after another.
void lumasplit_rows(kernel k, const std::uint8_t* rgb, std::size_t rgb_stride, std::uint8_t* out,
                    std::size_t out_stride, std::size_t width, std::size_t rows, std::size_t group, const double c[9]);
void lumasplit_rows(kernel k, const std::uint8_t* rgb, std::uint8_t* out, std::size_t width, std::size_t rows,
                    std::size_t group, const double c[9]);

// The decimation by groups of `group` (2 or 4; 0 and 1 copy). It has one
// body, the reference, which every kernel set `k` runs: no program runs the
// decimation alone, as the tools and the library share the chroma inside
// the transform, and coldown_422 and coldown_411 stand as the reference
// that the tests hold that to.
void coldown_rows(kernel k, const std::uint8_t* in, std::uint8_t* out, std::size_t width, std::size_t rows,
                  std::size_t group);

// The bodies. The reference transform evaluates every pixel in doubles, one
// rounding per operation, in the order that defines the results, on
// `pixels` pixels of one row from the start of a group.
void lumasplit_pixels_reference(const std::uint8_t* rgb, std::uint8_t* out, std::size_t pixels, std::size_t group,
                                const double c[9]);
// The reference for the pixels of a kernel's step that lie on a boundary
// (kernels/integer_matrix.h), over the kernel's results for the step's
// `pixels` pixels at `out`, from the start of a group: each pixel j whose
// bit j of `flagged` is set takes its Y from the doubles and, where it
// starts a group, the Cb and Cr that the rest of its group takes too (a
// later pixel's own chroma is never used), from the step's samples at `rgb`
// (a copy, where the kernel's store has covered them in place).
void lumasplit_flagged_reference(const std::uint8_t* rgb, std::uint8_t* out, std::size_t pixels,
                                 std::uint32_t flagged, std::size_t group, const double c[9]);
// The kernels' rows of `width` pixels, on integer numerators with the double
// evaluation where they land on a boundary (kernels/integer_matrix.h). Each
// assumes what lumasplit_setup_for hands it only under: s.m.usable, and
// s.group equal to `group`, which is 1, 2 or 4.
template <std::size_t group>
void lumasplit_row_portable(const lumasplit_setup& s, const std::uint8_t* rgb, std::uint8_t* out, std::size_t width);
#if LUMA_X86_KERNELS
// Also only where kernel_runs_here(kernel::avx2).
template <std::size_t group>
void lumasplit_row_avx2(const lumasplit_setup& s, const std::uint8_t* rgb, std::uint8_t* out, std::size_t width);
// Also only where kernel_runs_here(kernel::avx512).
template <std::size_t group>
void lumasplit_row_avx512(const lumasplit_setup& s, const std::uint8_t* rgb, std::uint8_t* out, std::size_t width);
#endif
// The decimation of one row of `width` pixels.
void coldown_row_reference(const std::uint8_t* in, std::uint8_t* out, std::size_t width, std::size_t group);

// The offset 128 of Cb and Cr, as a numerator.
inline constexpr std::int32_t lumasplit_chroma_offset = 128 * 10000;

// The integer form of a forward matrix (kernels/integer_matrix.h), usable only
// where every numerator, offsets included, lies in 0..2559999, so that every
// value is a sample 0..255 without wrapping.
constexpr integer_matrix lumasplit_integer_form(const double c[9])
{
    integer_matrix m = integer_form(c);
    for (int r = 0; r < 3 && m.usable; ++r) {
        const std::int64_t offset = r == 0 ? 0 : lumasplit_chroma_offset;
        m.usable = integer_row_min(m, r, offset) >= 0 && integer_row_max(m, r, offset) < decimal_numerator_limit;
    }
    return m;
}

}  // namespace luma
