// SPDX-License-Identifier: MIT
// 4:1:1 chroma decimation: runs of four pixels share the chroma of the first.
#include "forward/forward.h"
#include "forward/forward_kernels.h"

raster coldown_411(const std::uint8_t* ycc, int width, int height)
{
    const std::size_t bytes = raster_size(width, height);
    raster out = raster_alloc(bytes);
    luma::coldown_rows(luma::kernel_chosen(), ycc, out.get(), static_cast<std::size_t>(width),
                       static_cast<std::size_t>(height), 4);
    return out;
}
