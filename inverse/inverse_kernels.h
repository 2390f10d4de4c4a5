// SPDX-License-Identifier: MIT
// The core of lumamerge's colour transform: the inverse matrix, and the row
// functions with one body per kernel set (see kernels/kernel.h), for the
// stage, the library and the tests that run each in turn. Nothing here
// allocates, does I/O or throws.
//
// Every kernel converts one row of `width` Y/Cb/Cr pixels at `ycc` into RGB
// at `out` with the matrix d[0..8] (inverse/lumamerge_rows.cpp gives the
// equations and the clamp), writing exactly the bytes of the reference and
// reading and writing nothing outside the 3 * width bytes of its row; the
// stage walks the rows and leaves the bytes between them alone. Input and
// output may be the same buffer with the same stride (in place); they must
// not overlap otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/integer_matrix.h"
#include "kernels/kernel.h"

namespace luma {

// The inverse matrix, row-major: row 0 weighs Y, Cb-128, Cr-128 for R, row 1
// for G, row 2 for B. Each is the double nearest to the decimal shown; the
// corner weights are 0.001, not 0.
inline constexpr double inverse_matrix[9] = {
    1.0, 0.001, 1.4017,
    1.0, -0.3437, -0.7142,
    1.0, 1.7722, 0.001,
};

// What the transform works out once and hands to every row: the matrix, its
// integer form, and the row body that applies to it. It holds no pointer
// into the caller's data, so one setup may serve any number of calls, on any
// number of threads at once.
struct lumamerge_setup {
    double d[9];
    integer_matrix m;  // integer_form(d)
    void (*row)(const lumamerge_setup&, const std::uint8_t* ycc, std::uint8_t* out, std::size_t width);
};

// The setup of kernel set `k` for the matrix d[0..8]: the row body of `k`
// where it applies to this matrix, the reference row otherwise. A build
// without the x86 kernels gives the portable body for their sets.
lumamerge_setup lumamerge_setup_for(kernel k, const double d[9]);

// The transform with s.row: of `rows` rows of `width` pixels, `ycc_stride`
// and `out_stride` bytes apart (at least 3 * width), walked as one long row
// where there are no gaps; or of `pixels` pixels one after another.
void lumamerge_rows(const lumamerge_setup& s, const std::uint8_t* ycc, std::size_t ycc_stride, std::uint8_t* out,
                    std::size_t out_stride, std::size_t width, std::size_t rows);
void lumamerge_pixels(const lumamerge_setup& s, const std::uint8_t* ycc, std::uint8_t* out, std::size_t pixels);

// The same with the setup built for this call alone.
void lumamerge_pixels(kernel k, const std::uint8_t* ycc, std::uint8_t* out, std::size_t pixels, const double d[9]);
void lumamerge_rows(kernel k, const std::uint8_t* ycc, std::size_t ycc_stride, std::uint8_t* out, std::size_t out_stride,
                    std::size_t width, std::size_t rows, const double d[9]);

// The plain per-pixel evaluation in doubles that defines the results.
void lumamerge_pixels_reference(const std::uint8_t* ycc, std::uint8_t* out, std::size_t pixels, const double d[9]);

// The reference for the pixels of a kernel's step that lie on a boundary
// (kernels/integer_matrix.h), over the kernel's results for the step at
// `out`: each pixel j whose bit j of `flagged` is set is evaluated in
// doubles from the step's samples at `ycc` (a copy, where the kernel's store
// has covered them in place).
void lumamerge_flagged_reference(const std::uint8_t* ycc, std::uint8_t* out, std::uint32_t flagged, const double d[9]);

// The kernels' rows of `width` pixels on integer numerators
// (kernels/integer_matrix.h), with the double evaluation where one lands on
// a boundary. Each assumes what lumamerge_setup_for hands it only under:
// s.m.usable.
void lumamerge_row_portable(const lumamerge_setup& s, const std::uint8_t* ycc, std::uint8_t* out, std::size_t width);
#if LUMA_X86_KERNELS
// Also only where kernel_runs_here(kernel::avx2).
void lumamerge_row_avx2(const lumamerge_setup& s, const std::uint8_t* ycc, std::uint8_t* out, std::size_t width);
// Also only where kernel_runs_here(kernel::avx512).
void lumamerge_row_avx512(const lumamerge_setup& s, const std::uint8_t* ycc, std::uint8_t* out, std::size_t width);
#endif

}  // namespace luma
