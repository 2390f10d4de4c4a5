// SPDX-License-Identifier: MIT
// The pixel stages of lumasplit as the tool runs them: RGB to Y/Cb/Cr, and the
// two chroma decimators, each returning a new raster that the core's row
// functions (forward/forward_kernels.h) fill.
//
// Each stage reads a raster of width x height pixels (see imageio/raster.h),
// never changes it, and returns a new raster of the same size that the caller
// owns. A width or height of 0 gives an empty raster; a negative one throws
// std::invalid_argument and a size too large to address std::length_error
// (as raster_size does), and a raster that cannot be had raster_alloc_error.
#pragma once

#include <cstdint>

#include "imageio/raster.h"

// RGB to Y/Cb/Cr with the matrix c0..c8 (the tool's is luma::forward_matrix);
// 128 is added to Cb and Cr here, not carried in the matrix. Each sample is
// the value truncated toward zero, low eight bits kept; the matrix must keep
// every value within the range of int (the forward matrix keeps them in
// [0, 256)).
raster lumasplit(const std::uint8_t* rgb, int width, int height,
                 double c0, double c1, double c2,
                 double c3, double c4, double c5,
                 double c6, double c7, double c8);

// 4:2:2: every pair of columns (2k, 2k+1) of a row takes the Cb and Cr of its
// left pixel; an odd last column keeps its own. Y is unchanged.
raster coldown_422(const std::uint8_t* ycc, int width, int height);

// 4:1:1: every group of columns 4k..4k+3 of a row takes the Cb and Cr of
// column 4k; a shorter last group takes those of its own first pixel. Y is
// unchanged.
raster coldown_411(const std::uint8_t* ycc, int width, int height);
