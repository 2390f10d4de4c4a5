// SPDX-License-Identifier: MIT
// The pixel listing that lumamerge writes after the image.
#include "inverse/inverse.h"
#include "inverse/listing_kernels.h"

#include <algorithm>

namespace {

// A block holds many lines and stays small enough to be in cache when it is
// written out; the caller's buffer is exactly one block, as the kernels need
// no slack past the room of their lines.
constexpr std::size_t block_bytes = pixel_listing_buffer_bytes;
constexpr std::size_t lines_a_block = block_bytes / luma::pixel_line_max;
static_assert(luma::pixel_lines_capacity(lines_a_block) <= block_bytes);

}  // namespace

void write_pixel_listing(ppm_output& out, const std::uint8_t* rgb, int width, int height, char* buffer)
{
    const std::size_t pixels = raster_size(width, height) / 3;
    const luma::pixel_lines_function format = luma::format_pixel_lines_for(luma::kernel_chosen());
    // Whole blocks of lines that surely fit.
    for (std::size_t i = 0; i < pixels; i += lines_a_block) {
        const std::size_t n = std::min(lines_a_block, pixels - i);
        ppm_write(out, buffer, format(rgb + 3 * i, n, buffer));
    }
}
