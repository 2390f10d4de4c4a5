// SPDX-License-Identifier: MIT
// Rasters: the in-memory form of an image that every stage reads and returns.
//
// A raster of width x height pixels is 3 * width * height bytes, three samples
// per pixel (R, G, B or Y, Cb, Cr), pixels left to right, rows top to bottom, no
// gap between rows. Sample c of the pixel at column x, row y is the byte at
// (y * width + x) * 3 + c.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

// Where a raster's bytes live. Small rasters come from malloc (`mapped` 0);
// large ones are whole 2 MiB-aligned anonymous mappings (`mapped` bytes of
// address space) so that they can be backed by huge pages, of which the first
// `usable` bytes may be read and written; the rest is address space reserved
// for the raster to grow into in place (see raster_alloc_growable). A
// released mapping goes back to the system, never to another raster: its
// pages may have been lent to a pipe whose reader has not taken them yet.
struct raster_deleter {
    std::size_t mapped = 0;
    std::size_t usable = 0;
    void operator()(std::uint8_t* bytes) const noexcept;
};

// An owned raster. Every transform returns one; the caller owns it.
using raster = std::unique_ptr<std::uint8_t[], raster_deleter>;

// The byte count 3 * width * height, computed in 64 bits. Throws
// std::invalid_argument for a negative width or height, each checked on its
// own, and std::length_error when the count exceeds what one allocation can
// address (raster_size_fits says which sizes do). Zero in either dimension
// gives 0. The image reader refuses such sizes before it calls this.
std::size_t raster_size(int width, int height);

// True when 3 * width * height, for a width and height that are not negative,
// can be the size of one raster. Never throws.
bool raster_size_fits(int width, int height) noexcept;

// Thrown by raster_alloc and raster_grow when memory cannot be had. It is a
// std::bad_alloc that carries the size asked for, and allocates nothing.
struct raster_alloc_error : std::bad_alloc {
    std::size_t bytes = 0;
    explicit raster_alloc_error(std::size_t wanted) noexcept : bytes(wanted) {}
    const char* what() const noexcept override { return "out of memory"; }
};

// A raster of `bytes` bytes with unspecified contents: pages that nobody writes
// are never touched, so a claimed size costs memory only as data arrives.
// Safe to call from several threads at once. Throws raster_alloc_error when
// the memory cannot be had.
raster raster_alloc(std::size_t bytes);

// A raster of `bytes` bytes, as raster_alloc gives, that raster_grow can
// make up to `most` bytes long without ever holding two copies. Where pages
// can be moved into a larger mapping (mremap) that is raster_alloc itself;
// elsewhere the address space for `most` bytes is reserved (no memory is
// taken for it) and the raster grows in place. Where even the address space
// cannot be had (a claim beyond it), as raster_alloc.
raster raster_alloc_growable(std::size_t bytes, std::size_t most);

// Makes `pixels` at least `bytes` long, keeping its first `used` bytes: a
// reader that does not know how much will arrive grows its raster as the
// bytes come, so that memory follows the data. A large raster grows in its
// reserved address space, else has its pages moved to a larger mapping
// (mremap), and is copied only where neither can be done. Throws
// raster_alloc_error (and leaves `pixels` as it was) when the memory cannot
// be had.
void raster_grow(raster& pixels, std::size_t used, std::size_t bytes);

// True when `pixels` is a page-aligned anonymous mapping of its own, whose
// pages can be lent out whole.
bool raster_is_mapped(const raster& pixels) noexcept;

// Whether large rasters can be backed by transparent huge pages: the system
// has them and has not turned them off, nor has this process for itself
// (prctl PR_SET_THP_DISABLE, which some launchers set and exec keeps).
// Decided on the first call; false where the build has no huge pages
// (LUMA_HAVE_HUGE_PAGES 0).
bool raster_huge_pages() noexcept;
