// The P6 image stream as both tools read and write it.
//
// Read: a magic line (any content, not examined), then any number of comment
// lines whose first byte is '#', then the size line, scanned as "%d %d" (width,
// height; anything after the two numbers is ignored), then a maxval line (any
// content, not examined), then exactly 3 * width * height raster bytes; every
// sample is one byte. A line runs up to its newline byte; a carriage return
// before it stays part of the line. Bytes after the raster are never read.
//
// Written: "P6\n<width> <height>\n255\n" and the raster bytes, nothing else.
//
// Every failure throws std::runtime_error (or std::bad_alloc) with a one-line
// message meant to follow "<program>: ". Nothing is written before the whole
// input has been read, so a failure never leaves half an image behind.
#pragma once

#include <cstdint>
#include <cstdio>

#include "imageio/raster.h"

struct image_header {
    int width;
    int height;
};

// Header lines are held in a buffer of this many bytes (newline not counted).
// Longer lines are consumed whole but only their first bytes are kept, so the
// two numbers of a size line must lie within them.
inline constexpr std::size_t ppm_line_max = 96;

// Consumes the header lines and returns width and height. Throws when input
// ends or fails inside the header, when the size line does not begin with two
// integers that fit in 32 bits, and when either of them is negative.
image_header ppm_read_header(std::FILE* in);

// Allocates a raster of 3 * width * height bytes and fills it from `in`,
// continuing exactly where ppm_read_header stopped. The caller owns the result.
// Throws when fewer bytes arrive (saying how many did), on a read error, and
// when the raster cannot be allocated.
raster ppm_read_raster(std::FILE* in, int width, int height);

// Writes the P6 header and the 3 * width * height bytes of `pixels` to `out`.
// Throws on a failed write; output may stay buffered until ppm_close_output.
void ppm_write_image(std::FILE* out, int width, int height, const std::uint8_t* pixels);

// Flushes and closes `out`, throwing if anything written to it was lost
// (a full disk, a closed descriptor). Call it once, after the last write.
void ppm_close_output(std::FILE* out);
