// SPDX-License-Identifier: MIT
// lumamerge: reads a Y/Cb/Cr P6 image on standard input, writes it back as RGB
// and then lists every pixel's R G B as text after the image.
#include <cstdio>
#include <exception>
#include <new>

#include "imageio/ppm.h"
#include "inverse/inverse.h"

namespace {

void convert(ppm_input& in, ppm_output& out)
{
    const image_header header = ppm_read_header(in);
    const int w = header.width;
    const int h = header.height;
    raster rgb;
    {
        const raster ycc = ppm_read_raster(in, w, h);
        const double* m = inverse_matrix;
        rgb = lumamerge(ycc.get(), w, h, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
    }
    ppm_write_image(out, w, h, rgb);
    ppm_prefer_large_writes(out);
    write_pixel_listing(out, rgb.get(), w, h);
    rgb.reset();
    ppm_close_output(out);
}

}  // namespace

// Arguments are accepted and ignored: the tool has no options.
int main()
{
    ppm_set_program_name("lumamerge");
    static ppm_input in{0};
    static ppm_output out{1};
    try {
        convert(in, out);
    } catch (const std::bad_alloc&) {
        std::fputs("lumamerge: out of memory\n", stderr);
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lumamerge: %s\n", e.what());
        return 1;
    }
    return 0;
}
