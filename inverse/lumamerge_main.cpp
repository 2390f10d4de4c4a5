// SPDX-License-Identifier: MIT
// lumamerge: reads a Y/Cb/Cr P6 image on standard input, writes it back as RGB
// and then lists every pixel's R G B as text after the image.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "imageio/ppm.h"
#include "imageio/tool.h"
#include "inverse/inverse.h"
#include "inverse/inverse_kernels.h"

namespace {

// Pixels a block: 192 KiB of samples, small enough to stay in cache between
// the read, the conversion and the write. The listing's blocks are a
// quarter of that, whose text (up to 12 bytes a pixel) the listing writes
// in one piece.
constexpr std::size_t block_pixels = std::size_t{1} << 16;
constexpr std::size_t listing_block_pixels = block_pixels / 4;
static_assert(12 * listing_block_pixels <= pixel_listing_buffer_bytes);

// Converts the raster of `src` block by block from its first byte: each
// block's RGB goes to `write_rgb`.
template <class Write>
void each_rgb_block(ppm_raster_source& src, std::size_t block, std::uint8_t* read_buffer, std::uint8_t* rgb,
                    Write write_rgb)
{
    const kernel k = kernel_chosen();
    const std::size_t pixels = src.bytes / 3;
    ppm_raster_rewind(src);
    for (std::size_t done = 0; done < pixels;) {
        const std::size_t n = std::min(block, pixels - done);
        lumamerge_pixels(k, ppm_raster_next(src, read_buffer, 3 * n), rgb, n, inverse_matrix);
        write_rgb(n);
        done += n;
    }
}

void convert(ppm_input& in, ppm_output& out, int)
{
    const image_header header = ppm_read_header(in);
    const int w = header.width;
    const int h = header.height;
    // Nothing is written before the whole raster is known to be there.
    ppm_raster_source src = ppm_open_raster(in, w, h);
    const std::size_t pixels = src.bytes / 3;
    const std::size_t block = std::min(pixels, block_pixels);
    // Everything the run needs is had before the first byte goes out, so a
    // lack of memory never leaves the image without its listing.
    const std::unique_ptr<std::uint8_t[]> read_buffer(src.from_file ? new std::uint8_t[3 * block] : nullptr);
    const std::unique_ptr<std::uint8_t[]> rgb(new std::uint8_t[3 * block]);
    const std::size_t listing_block = std::min(pixels, listing_block_pixels);
    const std::unique_ptr<char[]> text(new char[pixels == 0 ? 1 : pixel_listing_buffer_bytes]);
    ppm_prefer_large_writes(out);
    ppm_write_header(out, w, h);
    each_rgb_block(src, block, read_buffer.get(), rgb.get(), [&](std::size_t n) { ppm_write(out, rgb.get(), 3 * n); });
    // The listing from the input again (a file read a second time, or the
    // raster in memory), as no RGB raster is kept.
    each_rgb_block(src, listing_block, read_buffer.get(), rgb.get(), [&](std::size_t n) {
        write_pixel_listing(out, rgb.get(), static_cast<int>(n), 1, text.get());
    });
    ppm_close_output(out);
}

}  // namespace

// Arguments are accepted and ignored: the tool has no options.
int main()
{
    tool_start("lumamerge");
    return tool_run("standard input is a terminal; expected a Y/Cb/Cr PPM image, e.g. lumamerge < in.ppm > out.ppm",
                    convert, 0);
}
