// SPDX-License-Identifier: MIT
// lumamerge: reads a Y/Cb/Cr P6 image on standard input, writes it back as RGB
// and then lists every pixel's R G B as text after the image.
#include <memory>

#include "imageio/ppm.h"
#include "imageio/tool.h"
#include "inverse/inverse.h"
#include "inverse/inverse_kernels.h"

namespace {

void run_pipeline(ppm_input& in, ppm_output& out, int)
{
    // Everything the run needs is had before the first byte goes out, so a
    // lack of memory never leaves the image without its listing.
    const std::unique_ptr<char[]> listing_buffer(new char[pixel_listing_buffer_bytes]);
    const image_header header = ppm_read_header(in);
    const int w = header.width;
    const int h = header.height;
    raster rgb;
    {
        const raster ycc = ppm_read_raster(in, w, h);
        const double* m = luma::inverse_matrix;
        rgb = lumamerge(ycc.get(), w, h, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
    }
    ppm_write_image(out, w, h, rgb);
    ppm_prefer_large_writes(out);
    write_pixel_listing(out, rgb.get(), w, h, listing_buffer.get());
    // Released before the close, so that the close is the last thing the run
    // does; pages lent to a pipe then belong to the pipe alone.
    rgb.reset();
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
