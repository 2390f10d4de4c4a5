// SPDX-License-Identifier: MIT
// lumasplit's pipeline in one pass: transform and decimation together.
#include "forward/forward.h"
#include "forward/forward_kernels.h"

#include <stdexcept>

// Fills a new raster with the converted image, each run of `group` pixels in a row carrying its
// first pixel's chroma.
raster lumasplit_decimated(const std::uint8_t* rgb, int width, int height, int group,
                           double c0, double c1, double c2,
                           double c3, double c4, double c5,
                           double c6, double c7, double c8)
{
    // The core would not refuse other sizes: 3 would share chroma by threes, 0 would run as 1.
    if (group != 1 && group != 2 && group != 4)
        throw std::invalid_argument("chroma is shared by groups of 1, 2 or 4 pixels");
    const std::size_t bytes = raster_size(width, height);
    raster ycc = raster_alloc(bytes);
    const double c[9] = {c0, c1, c2, c3, c4, c5, c6, c7, c8};
    // Real rows, so groups restart at each: width 5 in pairs gives 2, 2, 1.
    luma::lumasplit_rows(luma::kernel_chosen(), rgb, ycc.get(), static_cast<std::size_t>(width),
                         static_cast<std::size_t>(height), static_cast<std::size_t>(group), c);
    return ycc;
}
