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
#include "inverse/listing_kernels.h"

namespace {

// Pixels a block: 192 KiB of samples, small enough to stay in cache between
// the read, the conversion and the write (the listing formats its text in
// its own buffer, a part of a block at a time). Into a pipe a block of the
// image or of the listing's text is instead a fresh huge page, lent to the
// pipe and never reused: that beats copying it into the pipe, where the
// system has huge pages (see ppm_lends_blocks).
constexpr std::size_t block_pixels = std::size_t{1} << 16;
constexpr std::size_t lent_bytes = std::size_t{2} << 20;
constexpr std::size_t lent_image_pixels = lent_bytes / 3;
constexpr std::size_t lent_listing_pixels = lent_bytes / 12;
static_assert(luma::pixel_lines_capacity(lent_listing_pixels) <= lent_bytes);

void run_pipeline(ppm_input& in, ppm_output& out, int)
{
    const image_header header = ppm_read_header(in);
    const int w = header.width;
    const int h = header.height;
    // Nothing is written before the whole raster is known to be there.
    ppm_raster_source src = ppm_open_raster(in, w, h);
    const std::size_t pixels = src.bytes / 3;
    const bool lend = ppm_lends_blocks(out);
    // Everything the run needs is had before the first byte goes out, so a
    // lack of memory never leaves the image without its listing: a block
    // that cannot have fresh pages to lend is copied from these buffers. A
    // block read from a file is converted where it was read, into `work`.
    const std::size_t work_pixels = std::min(pixels, std::max(block_pixels, lend ? lent_listing_pixels : 0));
    const std::unique_ptr<std::uint8_t[]> work(new std::uint8_t[3 * work_pixels]);
    const std::unique_ptr<char[]> text(new char[pixels == 0 ? 1 : pixel_listing_buffer_bytes]);
    ppm_prefer_large_writes(out);
    ppm_write_header(out, w, h);
    const luma::kernel k = luma::kernel_chosen();
    for (std::size_t done = 0; done < pixels;) {
        raster fresh = ppm_fresh_block(out, 3 * std::min(pixels, lent_image_pixels));
        const std::size_t n = std::min(fresh ? lent_image_pixels : block_pixels, pixels - done);
        std::uint8_t* const rgb = fresh ? fresh.get() : work.get();
        luma::lumamerge_pixels(k, ppm_raster_next(src, rgb, 3 * n), rgb, n, luma::inverse_matrix);
        if (fresh)
            ppm_write_raster(out, fresh, 3 * n);
        else
            ppm_write(out, rgb, 3 * n);
        done += n;
    }
    // The listing from the input again (a file read a second time, or the
    // raster in memory), as no RGB raster is kept.
    ppm_raster_rewind(src);
    for (std::size_t done = 0; done < pixels;) {
        raster fresh = ppm_fresh_block(out, luma::pixel_lines_capacity(std::min(pixels, lent_listing_pixels)));
        const std::size_t n = std::min(fresh ? lent_listing_pixels : block_pixels, pixels - done);
        luma::lumamerge_pixels(k, ppm_raster_next(src, work.get(), 3 * n), work.get(), n, luma::inverse_matrix);
        if (fresh)
            ppm_write_raster(out, fresh, luma::format_pixel_lines(k, work.get(), n, reinterpret_cast<char*>(fresh.get())));
        else
            write_pixel_listing(out, work.get(), static_cast<int>(n), 1, text.get());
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
                    run_pipeline, 0);
}
