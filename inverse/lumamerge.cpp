// Y/Cb/Cr to RGB, the reference evaluation of lumamerge's colour transform.
#include "inverse/inverse.h"

namespace {

std::uint8_t clamp_to_sample(double v)
{
    if (v > 255.0)
        return 255;
    if (v < 0.0)
        return 0;
    return static_cast<std::uint8_t>(v);
}

}  // namespace

raster lumamerge(const std::uint8_t* ycc, int width, int height,
                 double d0, double d1, double d2,
                 double d3, double d4, double d5,
                 double d6, double d7, double d8)
{
    const std::size_t bytes = raster_size(width, height);
    raster rgb = raster_alloc(bytes);
    std::uint8_t* out = rgb.get();
    // With Cb' = Cb - 128 and Cr' = Cr - 128 taken on integers:
    // R = (Y*d0 + Cb'*d1) + Cr'*d2
    // G = (Y*d3 + Cb'*d4) + Cr'*d5
    // B = (Y*d6 + Cb'*d7) + Cr'*d8
    // each product and sum rounded on its own, then clamped to 0..255 and
    // truncated toward zero.
    for (std::size_t p = 0; p < bytes; p += 3) {
        const double y = ycc[p];
        const double cb = ycc[p + 1] - 128;
        const double cr = ycc[p + 2] - 128;
        out[p] = clamp_to_sample((y * d0 + cb * d1) + cr * d2);
        out[p + 1] = clamp_to_sample((y * d3 + cb * d4) + cr * d5);
        out[p + 2] = clamp_to_sample((y * d6 + cb * d7) + cr * d8);
    }
    return rgb;
}
