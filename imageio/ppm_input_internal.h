// SPDX-License-Identifier: MIT
// What the header and raster readers share: refilling the input buffer and
// refusing an input.
#pragma once

#include "imageio/ppm.h"

// Refills in.buffer when it is empty: reads what the descriptor gives, up to
// the buffer's size from a regular file or a character device, one byte
// from anything else (so that nothing past the header is taken; the first
// four together, for messages). Returns false at end of input;
// throws ppm_error on a read error. The first call finds out what kind of
// file the descriptor is.
bool input_fill(ppm_input& in);

// The file offset of the first unconsumed byte (regular files only).
off_t input_position(const ppm_input& in);

// Throws the ppm_error for an input whose content is refused, formatted as by
// printf.
[[noreturn]] void refuse_input(const ppm_input& in, const char* format, ...) __attribute__((format(printf, 2, 3)));
