// SPDX-License-Identifier: MIT
// The kernels that format lumamerge's pixel listing, one body per kernel set
// (see kernels/kernel.h), for the stage and for the tests and benchmarks that
// run each in turn.
//
// Every kernel writes, for each of `pixels` RGB pixels at `rgb` in order, the
// line "R G B\n" exactly as printf("%d %d %d\n") gives it, the lines one after
// another from `out`, and returns the number of bytes of text. It reads
// nothing outside the 3 * pixels bytes at `rgb`. It may write anywhere in the
// first pixel_lines_capacity(pixels) bytes at `out`: what lies past the
// returned count is scratch.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/kernel.h"

namespace luma {

// The longest line, "255 255 255\n", in bytes.
inline constexpr std::size_t pixel_line_max = 12;

// The room `out` must have: pixel_line_max bytes a pixel. The kernels store
// whole words that run past the text, but each store begins where the text
// of its first sample begins, at most 4 bytes a sample from the start, and
// is at most 4 bytes long for each sample whose text it holds, so none ends
// past byte pixel_line_max * pixels: no slack is needed.
constexpr std::size_t pixel_lines_capacity(std::size_t pixels)
{
    return pixel_line_max * pixels;
}

// A kernel's listing, as every body below takes it.
using pixel_lines_function = std::size_t (*)(const std::uint8_t* rgb, std::size_t pixels, char* out);

// The body of kernel set `k`, to be chosen once and called for every block; a
// build without the x86 kernels gives the portable body for their sets.
pixel_lines_function format_pixel_lines_for(kernel k);

// The listing with kernel set `k`, through format_pixel_lines_for(k).
std::size_t format_pixel_lines(kernel k, const std::uint8_t* rgb, std::size_t pixels, char* out);

// snprintf for each pixel: the definition.
std::size_t format_pixel_lines_reference(const std::uint8_t* rgb, std::size_t pixels, char* out);

// Scalar, from per-value tables; any machine, either byte order.
std::size_t format_pixel_lines_portable(const std::uint8_t* rgb, std::size_t pixels, char* out);

#if LUMA_X86_KERNELS
// Sixteen samples' digits per instruction; call only where
// kernel_runs_here(kernel::avx2).
std::size_t format_pixel_lines_avx2(const std::uint8_t* rgb, std::size_t pixels, char* out);
// Sixteen samples' text per byte compression; call only where
// kernel_runs_here(kernel::avx512).
std::size_t format_pixel_lines_avx512(const std::uint8_t* rgb, std::size_t pixels, char* out);
#endif

}  // namespace luma
