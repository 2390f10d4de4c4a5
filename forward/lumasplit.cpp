// RGB to Y/Cb/Cr, the reference evaluation of lumasplit's colour transform.
#include "forward/forward.h"

raster lumasplit(const std::uint8_t* rgb, int width, int height,
                 double c0, double c1, double c2,
                 double c3, double c4, double c5,
                 double c6, double c7, double c8)
{
    const std::size_t bytes = raster_size(width, height);
    raster ycc = raster_alloc(bytes);
    std::uint8_t* out = ycc.get();
    // Y  = (R*c0 + G*c1) + B*c2
    // Cb = ((R*c3 + G*c4) + B*c5) + 128
    // Cr = ((R*c6 + G*c7) + B*c8) + 128
    // each product and sum rounded on its own (the build forbids contraction
    // into FMA), then truncated toward zero.
    for (std::size_t p = 0; p < bytes; p += 3) {
        const double r = rgb[p];
        const double g = rgb[p + 1];
        const double b = rgb[p + 2];
        const double y = (r * c0 + g * c1) + b * c2;
        const double cb = ((r * c3 + g * c4) + b * c5) + 128.0;
        const double cr = ((r * c6 + g * c7) + b * c8) + 128.0;
        out[p] = static_cast<std::uint8_t>(static_cast<int>(y));
        out[p + 1] = static_cast<std::uint8_t>(static_cast<int>(cb));
        out[p + 2] = static_cast<std::uint8_t>(static_cast<int>(cr));
    }
    return ycc;
}
