// SPDX-License-Identifier: MIT
// The stages of lumamerge as the tool runs them: Y/Cb/Cr back to RGB into a
// new raster that the core's row functions (inverse/inverse_kernels.h) fill,
// and the text listing of pixels written to the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include "imageio/ppm.h"
#include "imageio/raster.h"

// Y/Cb/Cr to RGB with the matrix d0..d8 (the tool's is luma::inverse_matrix;
// inverse/lumamerge_rows.cpp gives the equations); 128 is taken from Cb and
// Cr here, not carried in the matrix. Each value above 255 gives 255, below 0 gives 0, and
// any other is truncated toward zero. Reads a raster of width x height pixels
// (decimated or not), never changes it, and returns a new raster that the
// caller owns. A negative width or height throws std::invalid_argument, a
// size too large to address std::length_error (as raster_size does), and a
// raster that cannot be had raster_alloc_error.
raster lumamerge(const std::uint8_t* ycc, int width, int height,
                 double d0, double d1, double d2,
                 double d3, double d4, double d5,
                 double d6, double d7, double d8);

// The size of the working buffer that write_pixel_listing takes: the caller
// allocates it before anything is written, so the listing never fails for
// want of memory after the image has gone out. It is one block of whole
// lines, with no slack (inverse/listing_kernels.h says why none is needed).
inline constexpr std::size_t pixel_listing_buffer_bytes = std::size_t{1} << 18;

// Writes one line "R G B\n" for each pixel of an RGB raster, in raster order,
// bytes exactly as printf("%d %d %d\n") gives them, in large blocks through
// `out`, formatted in `buffer` (pixel_listing_buffer_bytes long). Throws as
// ppm_write on a failed write.
void write_pixel_listing(ppm_output& out, const std::uint8_t* rgb, int width, int height, char* buffer);
