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

// Small rasters come from malloc; large ones are whole 2 MiB-aligned mappings
// (`mapped` bytes long) so that they can be backed by huge pages, and a
// released one is kept to serve the next large allocation.
struct raster_deleter {
    std::size_t mapped = 0;  // 0: the raster came from malloc
    void operator()(std::uint8_t* bytes) const noexcept;
};

// An owned raster. Every transform returns one; the caller owns it.
using raster = std::unique_ptr<std::uint8_t[], raster_deleter>;

// The byte count 3 * width * height, computed in 64 bits. Throws
// std::invalid_argument for a negative width or height, each checked on its
// own, and std::length_error when the count exceeds what one allocation can
// address. Zero in either dimension gives 0.
std::size_t raster_size(int width, int height);

// A raster of `bytes` bytes with unspecified contents: pages that nobody writes
// are never touched, so a claimed size costs memory only as data arrives. A
// large raster may reuse the memory of one released earlier (at most one is
// kept), so at most one more raster than those alive is ever resident.
// Throws std::bad_alloc when the memory cannot be had.
raster raster_alloc(std::size_t bytes);
