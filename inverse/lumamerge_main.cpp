// SPDX-License-Identifier: MIT
// lumamerge: reads a Y/Cb/Cr P6 image on standard input, writes it back as RGB
// and then lists every pixel's R G B as text after the image.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "imageio/ppm.h"
#include "imageio/tool.h"
#include "inverse/inverse.h"
#include "inverse/inverse_kernels.h"
#include "inverse/listing_kernels.h"

namespace {

// Pixels a block: 192 KiB of samples, small enough to stay in cache between
// the read, the conversion and the write; the listing's blocks are a quarter
// of that, whose text (up to 12 bytes a pixel) fits the listing's buffer.
// Into a pipe a block of the image or of the listing's text is instead a
// fresh huge page, lent to the pipe and never reused: that beats copying it
// into the pipe.
constexpr std::size_t block_pixels = std::size_t{1} << 16;
constexpr std::size_t listing_block_pixels = block_pixels / 4;
constexpr std::size_t lent_bytes = std::size_t{2} << 20;
constexpr std::size_t lent_block_pixels = lent_bytes / 3;
constexpr std::size_t lent_listing_pixels = lent_bytes / 12;
static_assert(pixel_lines_capacity(listing_block_pixels) <= pixel_listing_buffer_bytes);
static_assert(pixel_lines_capacity(lent_listing_pixels) <= lent_bytes);

// Fresh memory for a block to be lent, or none when it cannot be had.
raster fresh_block(std::size_t bytes)
{
    try {
        return raster_alloc(bytes);
    } catch (const std::bad_alloc&) {
        return raster();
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
    const bool lend = ppm_output_is_pipe(out);
    const std::size_t block = std::min(pixels, lend ? lent_block_pixels : block_pixels);
    const std::size_t listing_block = std::min(pixels, lend ? lent_listing_pixels : listing_block_pixels);
    // Everything the run needs is had before the first byte goes out, so a
    // lack of memory never leaves the image without its listing: a block
    // that cannot have fresh pages to lend is copied from these buffers.
    const std::size_t buffered = std::min(std::max(block, listing_block), block_pixels);
    const std::unique_ptr<std::uint8_t[]> read_buffer(src.from_file ? new std::uint8_t[3 * buffered] : nullptr);
    const std::unique_ptr<std::uint8_t[]> rgb(new std::uint8_t[3 * std::max(block, listing_block)]);
    const std::unique_ptr<char[]> text(new char[pixels == 0 ? 1 : pixel_listing_buffer_bytes]);
    ppm_prefer_large_writes(out);
    ppm_write_header(out, w, h);
    const kernel k = kernel_chosen();
    // The image, then the listing from the input again (a file read a
    // second time, or the raster in memory), as no RGB raster is kept.
    for (std::size_t done = 0; done < pixels;) {
        raster fresh = lend ? fresh_block(3 * block) : raster();
        const std::size_t n = std::min(fresh ? block : buffered, pixels - done);
        std::uint8_t* const to = fresh ? fresh.get() : rgb.get();
        lumamerge_pixels(k, ppm_raster_next(src, fresh ? to : read_buffer.get(), 3 * n), to, n, inverse_matrix);
        if (fresh)
            ppm_write_raster(out, fresh, 3 * n);
        else
            ppm_write(out, to, 3 * n);
        done += n;
    }
    ppm_raster_rewind(src);
    for (std::size_t done = 0; done < pixels;) {
        raster fresh = lend ? fresh_block(lent_bytes) : raster();
        const std::size_t n = std::min(fresh ? listing_block : std::min(listing_block, listing_block_pixels), pixels - done);
        const std::uint8_t* ycc = ppm_raster_next(src, fresh ? rgb.get() : read_buffer.get(), 3 * n);
        lumamerge_pixels(k, ycc, rgb.get(), n, inverse_matrix);
        if (fresh)
            ppm_write_raster(out, fresh, format_pixel_lines(k, rgb.get(), n, reinterpret_cast<char*>(fresh.get())));
        else
            write_pixel_listing(out, rgb.get(), static_cast<int>(n), 1, text.get());
        done += n;
    }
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
