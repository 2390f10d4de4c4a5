// SPDX-License-Identifier: MIT
// Y/Cb/Cr to RGB as a stage of the tool: a new raster, filled by the core.
#include "inverse/inverse.h"
#include "inverse/inverse_kernels.h"

raster lumamerge(const std::uint8_t* ycc, int width, int height,
                 double d0, double d1, double d2,
                 double d3, double d4, double d5,
                 double d6, double d7, double d8)
{
    const std::size_t bytes = raster_size(width, height);
    raster rgb = raster_alloc(bytes);
    const double d[9] = {d0, d1, d2, d3, d4, d5, d6, d7, d8};
    luma::lumamerge_pixels(luma::kernel_chosen(), ycc, rgb.get(), bytes / 3, d);
    return rgb;
}
