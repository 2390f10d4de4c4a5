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
// Standard input is read through a descriptor, and no byte after the raster
// is ever consumed. A regular file is read by offset (the header with read-
// ahead), its size checked to hold the whole raster before any of the raster
// is used, and its offset is left just after the raster, so the next reader
// of the same file gets what follows the image. Anything else (a pipe, a
// terminal) is read with read(2): the header a byte at a time, so that
// nothing past it is taken, then exactly the raster, into memory that grows
// as its bytes arrive. A descriptor opened non-blocking is waited for, never
// reported as failing.
//
// Written: "P6\n<width> <height>\n255\n" and the raster bytes, nothing else,
// with write(2); a whole raster may instead be lent to a pipe page by page
// where the build has vmsplice and huge pages (luma_config.h). Pipes are
// enlarged, and packet inputs told, only where the build can (the same).
//
// Every failure of reading or writing throws ppm_error, whose what() is one
// line meant to follow "<program>: " and which allocates nothing; running out
// of memory for the raster is one of them, and names the size. Only a caller's
// mistake throws anything else: a writer given a width and height that no
// raster has throws as raster_size does (std::invalid_argument,
// std::length_error). A tool writes nothing before the whole input is known
// to be there (see ppm_open_raster); a failed write leaves on standard output
// what went out before it, and nothing more is written after it.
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
    explicit ppm_error(const char* format, ...) noexcept __attribute__((format(LUMA_PRINTF_FORMAT, 2, 3)));
    const char* what() const noexcept override { return text_; }

private:
    char text_[384];
};

// The width and height, and the room for a header line, as the core's header
// rules have them.
using luma::image_header;
using luma::ppm_line_max;

// Inputs whose reads take a whole packet: none, a pipe written in packets,
// or a sequenced-packet or datagram socket.
enum class packet_input : unsigned char { none, pipe, socket };

// The input side: a descriptor and what has been read from it but not yet
// consumed. Start it as `ppm_input in{fd};` (it holds its own 64 KiB buffer,
// so a tool keeps one in static storage) and pass it to the two readers.
struct ppm_input {
    int fd = 0;
    // The rest is the readers' own state.
    bool started = false;
    bool regular = false;         // a regular file: read by offset
    packet_input packets = packet_input::none;  // see input_packets
    bool device = false;          // a character device: read ahead
    off_t next = 0;               // regular: the file offset just after buffer[end]
    std::size_t begin = 0;        // unread bytes are buffer[begin, end)
    std::size_t end = 0;
    std::size_t magic_size = 0;   // the first bytes of the magic line, for messages
    char magic[4] = {};
    luma::ppm_header_lines lines{};  // the header lines as taken: for warnings and notes on refusals
    std::uint8_t buffer[std::size_t{64} << 10] = {};
};

// Consumes the header lines and returns width and height. Throws ppm_error
// when input ends or fails inside the header, when a header line is longer
// than 64 KiB (refused at its 65537th byte), when the size line does not
// begin with two integers that fit in 32 bits, and when either of them is
// negative. Where the input does not begin with "P6", every refusal of its
// content (here and in ppm_read_raster) names what it is instead: another
// Netpbm kind ("input is a binary PGM (P5) greyscale image; expected a binary
// PPM (P6) image"), or its first bytes ("input is not a PPM image (it starts
// with "\x89PNG")"). An input that the rules accept is read whatever its magic.
// The lines taken stay in in.lines, for the warnings of
// luma::ppm_header_warnings; a refusal here or in the raster that follows a
// magic or size line holding more than it should says so.
image_header ppm_read_header(ppm_input& in);

// The raster that follows the header, known to be all there, to be taken
// in blocks: a regular file's size has shown it whole (its bytes are read by
// offset as they are asked for, so memory stays the same whatever the image
// size), or anything else has been read whole into `held`. Once opened it is
// only read, so several threads may take blocks of it at once.
struct ppm_raster_source {
    std::size_t bytes = 0;  // 3 * width * height
    int width = 0;
    int height = 0;
    // The rest is the readers' own state.
    const ppm_input* in = nullptr;
    bool from_file = false;
    off_t start = 0;        // a file: the offset of the first raster byte
    raster held;            // anything else: the whole raster
};

// Opens the raster of 3 * width * height bytes that follows the header,
// continuing exactly where ppm_read_header stopped. Throws ppm_error when the
// size cannot be addressed or is negative, when fewer bytes are there
// (saying how many are), on a read error, and when a raster read whole
// cannot be allocated (naming its size). A file's offset is left just after
// the raster; a pipe is read up to its last byte and not beyond, enlarged
// first (as ppm_prefer_large_writes does) so that it wakes the reader less
// often.
ppm_raster_source ppm_open_raster(ppm_input& in, int width, int height);

// The `count` raster bytes from byte `at`: read into `buffer` (count bytes
// long) from a file, in the held raster otherwise (`buffer` is then unused).
// Asking past the end throws std::length_error. A file that has shrunk
// since it was opened throws the short-input ppm_error of ppm_open_raster,
// naming the bytes there: what a tool wrote before stays written, as with
// any reader of a file cut under it. No state changes: calls may run at
// once on several threads.
const std::uint8_t* ppm_raster_at(const ppm_raster_source& src, std::size_t at, std::size_t count,
                                  std::uint8_t* buffer);

// Once every block of a file's raster has been read: where reads by offset
// move the file's offset (Windows), leaves it just after the raster again,
// as ppm_open_raster left it. Elsewhere nothing to do.
void ppm_close_raster(const ppm_raster_source& src) noexcept;

// The whole raster as ppm_open_raster finds it, in memory. The caller owns
// the result. Throws as ppm_open_raster, and ppm_error naming the size when
// the raster cannot be allocated.
raster ppm_read_raster(ppm_input& in, int width, int height);

// The one sentence for an image of width x height pixels (neither negative)
// whose memory cannot be had, "out of memory for a WxH image (N bytes)", into
// `out` (`room` bytes, not 0; always terminated, cut to fit).
void ppm_out_of_memory_text(int width, int height, char* out, std::size_t room) noexcept;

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

// Writes the P6 header alone, for a raster that follows in blocks. Throws as
// ppm_write; a negative or unaddressable size throws as raster_size.
void ppm_write_header(ppm_output& out, int width, int height);

// The bytes of the header that ppm_write_header writes (neither size
// negative).
std::size_t ppm_header_size(int width, int height) noexcept;

// Whether blocks for `out` are better made fresh rasters and lent by
// ppm_write_raster than copied from one reused buffer: `out` is a pipe, and
// large rasters get huge pages (with small pages, faulting in fresh memory
// for every block costs more than the copy saved).
bool ppm_lends_blocks(ppm_output& out) noexcept;

// A fresh raster of `bytes` bytes for one block to fill and lend with
// ppm_write_raster where ppm_lends_blocks(out); none (empty) where blocks are
// better copied, or where the memory cannot be had, so that the caller copies
// the block from a buffer it already holds.
raster ppm_fresh_raster(ppm_output& out, std::size_t bytes);

// Writes the first `count` bytes of `pixels` to `out`. Into a pipe a raster
// that is a mapping of its own (raster_is_mapped) is lent page by page
// (vmsplice) rather than copied: `pixels` must then never change again, and
// its memory is never reused once released. Throws as ppm_write.
void ppm_write_raster(ppm_output& out, raster& pixels, std::size_t count);

// Writes the P6 header and the 3 * width * height bytes of `pixels` to `out`.
// Into a pipe a large raster is lent page by page (vmsplice) rather than
// copied: `pixels` must then never change again, and its memory is never
// reused once released. Throws as ppm_write; a negative or unaddressable size
// throws as raster_size.
void ppm_write_image(ppm_output& out, int width, int height, raster& pixels);

// Gets `out` ready for many large blocks, copied or lent: a pipe is
// enlarged (to 1 MiB where the system allows it, silently less where not),
// so that its reader wakes up less often.
void ppm_prefer_large_writes(ppm_output& out) noexcept;

// Closes `out`, throwing ppm_error if that reports a failure (a delayed
// write error). Call it once, after the last write.
void ppm_close_output(ppm_output& out);
