// SPDX-License-Identifier: MIT
// The pixel listing that lumamerge writes after the image.
#include "inverse/inverse.h"
#include "inverse/listing_kernels.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The longest line is "255 255 255\n"; a block holds many of them and stays
// small enough to be in cache when the kernel copies it out.
constexpr std::size_t line_max = 12;
constexpr std::size_t block_bytes = 1 << 18;
static_assert(pixel_lines_capacity(block_bytes / line_max) <= block_bytes);

void write_block(std::FILE* out, const char* bytes, std::size_t count)
{
    if (std::fwrite(bytes, 1, count, out) != count)
        throw std::runtime_error(std::string("cannot write output: ") + std::strerror(errno));
}

// The fastest listing kernel this CPU runs.
std::size_t format_pixel_lines(const std::uint8_t* rgb, std::size_t pixels, char* out)
{
#if defined(LUMA_X86_KERNELS)
    if (__builtin_cpu_supports("avx2"))
        return format_pixel_lines_avx2(rgb, pixels, out);
#endif
    return format_pixel_lines_portable(rgb, pixels, out);
}

}  // namespace

void write_pixel_listing(std::FILE* out, const std::uint8_t* rgb, int width, int height)
{
    const std::size_t pixels = raster_size(width, height) / 3;
    std::vector<char> block(block_bytes);
    char* const start = block.data();
    // Whole blocks of lines that surely fit, so the inner loop has no check.
    const std::size_t block_pixels = block_bytes / line_max;
    for (std::size_t i = 0; i < pixels;) {
        const std::size_t n = std::min(block_pixels, pixels - i);
        write_block(out, start, format_pixel_lines(rgb + 3 * i, n, start));
        i += n;
    }
}
