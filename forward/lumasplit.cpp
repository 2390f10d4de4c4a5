// SPDX-License-Identifier: MIT
// RGB to Y/Cb/Cr as a stage of the tool: a new raster, filled by the core.
#include "forward/forward.h"
#include "forward/forward_kernels.h"

raster lumasplit(const std::uint8_t* rgb, int width, int height,
                 double c0, double c1, double c2,
                 double c3, double c4, double c5,
                 double c6, double c7, double c8)
{
    const std::size_t bytes = raster_size(width, height);
    raster ycc = raster_alloc(bytes);
    const double c[9] = {c0, c1, c2, c3, c4, c5, c6, c7, c8};
    luma::lumasplit_rows(luma::kernel_chosen(), rgb, ycc.get(), bytes / 3, 1, 1, c);
    return ycc;
}
