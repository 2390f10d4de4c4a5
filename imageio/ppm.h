// SPDX-License-Identifier: MIT
// The P6 image stream as both tools read and write it.
//
// Read: a magic line (any content, not examined), then any number of comment
// lines whose first byte is '#', then the size line, scanned as "%d %d" (width,
// height; anything after the two numbers is ignored), then a maxval line (any
// content, not examined), then exactly 3 * width * height raster bytes; every
// sample is one byte. A line runs up to its newline byte; a carriage return
// before it stays part of the line. An empty line is not a comment.
//
// Standard input is read through a descriptor. A regular file is mapped, not
// copied, once its size shows that it holds the whole raster, and its offset
// is left just after the raster, so the next reader of the same file gets
// what follows the image. Anything else (a pipe, a terminal) is read with
// read(2), and the raster grows as its bytes arrive. A descriptor opened
// non-blocking is waited for, never reported as failing.
//
// Written: "P6\n<width> <height>\n255\n" and the raster bytes, nothing else,
// with write(2); the raster may instead be lent to a pipe page by page.
//
// Every failure of reading or writing throws ppm_error, whose what() is one
// line meant to follow "<program>: " and which allocates nothing; running out
// of memory for the raster is one of them, and names the size. Only a caller's
// mistake throws anything else: a writer given a width and height that no
// raster has throws as raster_size does (std::invalid_argument,
// std::length_error). A tool writes nothing before the whole input has been
// read and converted; a failed write leaves on standard output what went out
// before it, and nothing more is written after it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <exception>

#include "imageio/ppm_header_rules.h"
#include "imageio/raster.h"

// A failure, with its one-line message held in the object itself.
class ppm_error : public std::exception {
public:
    // The message, formatted as by printf and cut to fit.
    explicit ppm_error(const char* format, ...) noexcept __attribute__((format(printf, 2, 3)));
    const char* what() const noexcept override { return text_; }

private:
    char text_[256];
};

// The width and height, and the room for a header line, as the core's header
// rules have them.
using luma::image_header;
using luma::ppm_line_max;

// The input side: a descriptor and what has been read from it but not yet
// consumed. Start it as `ppm_input in{fd};` (it holds its own 64 KiB buffer,
// so a tool keeps one in static storage) and pass it to the two readers.
struct ppm_input {
    int fd = 0;
    // The rest is the readers' own state.
    bool started = false;
    bool regular = false;         // a regular file: read by offset, raster mapped
    off_t next = 0;               // regular: the file offset just after buffer[end]
    std::size_t begin = 0;        // unread bytes are buffer[begin, end)
    std::size_t end = 0;
    std::size_t magic_size = 0;   // the first bytes of the magic line, for messages
    char magic[4] = {};
    bool have_header = false;     // ppm_read_header returned `header`
    image_header header = {};
    std::uint8_t buffer[std::size_t{64} << 10] = {};
};

// Consumes the header lines and returns width and height. Throws ppm_error
// when input ends or fails inside the header, when the size line does not
// begin with two integers that fit in 32 bits, and when either of them is
// negative. Where the input does not begin with "P6", every refusal of its
// content (here and in ppm_read_raster) names what it is instead: another
// Netpbm kind ("input is a binary PGM (P5) greyscale image; expected a binary
// PPM (P6) image"), or its first bytes ("input is not a PPM image (it starts
// with "\x89PNG")"). An input that the rules accept is read whatever its magic.
image_header ppm_read_header(ppm_input& in);

// The raster of 3 * width * height bytes that follows the header, continuing
// exactly where ppm_read_header stopped. The caller owns the result; a mapped
// raster is read-only. Throws ppm_error when the size cannot be addressed,
// when fewer bytes arrive (saying how many did), on a read error, and when
// the raster cannot be allocated (naming its size). A mapped file that shrinks
// while the raster is read ends the process with the same short-input message
// on standard error and status 1 (see ppm_set_program_name).
raster ppm_read_raster(ppm_input& in, int width, int height);

// The one sentence for an image of width x height pixels (neither negative)
// whose memory cannot be had, "out of memory for a WxH image (N bytes)", into
// `out` (`room` bytes, not 0; always terminated, cut to fit).
void ppm_out_of_memory_text(int width, int height, char* out, std::size_t room) noexcept;

// The name put in front of the message that ends the process when a mapped
// input shrinks ("<name>: input ends after ..."). Set once, before reading.
void ppm_set_program_name(const char* name) noexcept;

// The output side: a descriptor and whether a write to it has failed.
struct ppm_output {
    int fd = 1;
    // The rest is the writers' own state.
    bool started = false;
    bool pipe = false;    // a pipe: a large raster may be lent to it
    bool failed = false;  // a write failed: nothing more is written
};

// Writes all `count` bytes, retrying interrupted and short writes and waiting
// on a non-blocking descriptor. Throws ppm_error on a failed write, and
// writes nothing once one has failed.
void ppm_write(ppm_output& out, const void* bytes, std::size_t count);

// Writes the P6 header and the 3 * width * height bytes of `pixels` to `out`.
// Into a pipe a large raster is lent page by page (vmsplice) rather than
// copied: `pixels` must then never change again, and its memory is never
// reused once released. Throws as ppm_write; a negative or unaddressable size
// throws as raster_size.
void ppm_write_image(ppm_output& out, int width, int height, raster& pixels);

// Gets `out` ready for many large blocks of copied bytes: a pipe is enlarged
// (to 1 MiB), so that its reader wakes up less often. Lent pages gain nothing
// from it, so this is for what follows the raster.
void ppm_prefer_large_writes(ppm_output& out) noexcept;

// Closes `out`, throwing ppm_error if that reports a failure (a delayed
// write error). Call it once, after the last write.
void ppm_close_output(ppm_output& out);
