// SPDX-License-Identifier: MIT
// What the header and raster readers share: refilling the input buffer and
// refusing an input.
#pragma once

#include "imageio/ppm.h"

// Refills in.buffer when it is empty: reads what the descriptor gives, up to
// the buffer's size from a regular file or a character device, a whole
// packet from a packet input, one byte from anything else (so that nothing
// past the header is taken; the first four together, for messages).
// Returns false at end of input; throws ppm_error on a read error. The
// first call finds out what kind of file the descriptor is.
bool input_fill(ppm_input& in);

// Whether reads of `fd` return packets, a read shorter than the packet
// dropping the rest of it: a sequenced-packet or datagram socket, or a pipe
// whose writer writes packets (seen in what it holds, never consumed; a pipe
// holding one byte yet is taken for a stream). `scratch` holds 64 KiB.
packet_input input_packets(int fd, std::uint8_t* scratch);

// Reads one packet of the packet input `in` into `buffer` and returns its
// length; throws ppm_error on a read error, and for a packet longer than
// `size`, which would lose its rest (a pipe's never is, a socket's may be).
std::size_t input_read_packet(const ppm_input& in, std::uint8_t* buffer, std::size_t size);

// The length of the next packet of the packet input `in`: a socket's,
// peeked (0 at the end or on failure), or the most that a pipe's can be.
std::size_t input_next_packet(const ppm_input& in);

// The file offset of the first unconsumed byte (regular files only).
off_t input_position(const ppm_input& in);

// Throws the ppm_error for an input whose content is refused, formatted as by
// printf.
[[noreturn]] void refuse_input(const ppm_input& in, const char* format, ...) __attribute__((format(LUMA_PRINTF_FORMAT, 2, 3)));
