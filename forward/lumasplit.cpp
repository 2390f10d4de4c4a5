// RGB to Y/Cb/Cr: the reference evaluation of lumasplit's colour transform,
// and the stage that runs the fastest kernel this machine has.
#include "forward/forward.h"
#include "forward/forward_kernels.h"

void lumasplit_pixels_reference(const std::uint8_t* rgb, std::uint8_t* out, std::size_t pixels, const double c[9])
{
    const std::size_t bytes = 3 * pixels;
    // Y  = (R*c0 + G*c1) + B*c2
    // Cb = ((R*c3 + G*c4) + B*c5) + 128
    // Cr = ((R*c6 + G*c7) + B*c8) + 128
    // each product and sum rounded on its own (the build forbids contraction
    // into FMA), then truncated toward zero.
    for (std::size_t p = 0; p < bytes; p += 3) {
        const double r = rgb[p];
        const double g = rgb[p + 1];
        const double b = rgb[p + 2];
        const double y = (r * c[0] + g * c[1]) + b * c[2];
        const double cb = ((r * c[3] + g * c[4]) + b * c[5]) + 128.0;
        const double cr = ((r * c[6] + g * c[7]) + b * c[8]) + 128.0;
        out[p] = static_cast<std::uint8_t>(static_cast<int>(y));
        out[p + 1] = static_cast<std::uint8_t>(static_cast<int>(cb));
        out[p + 2] = static_cast<std::uint8_t>(static_cast<int>(cr));
    }
}

namespace {

void convert(const std::uint8_t* rgb, std::uint8_t* out, std::size_t pixels, const double c[9])
{
#if defined(LUMA_X86_KERNELS)
    if (__builtin_cpu_supports("avx2"))
        lumasplit_pixels_avx2(rgb, out, pixels, c);
    else
        lumasplit_pixels_sse2(rgb, out, pixels, c);
#else
    lumasplit_pixels_portable(rgb, out, pixels, c);
#endif
}

}  // namespace

raster lumasplit(const std::uint8_t* rgb, int width, int height,
                 double c0, double c1, double c2,
                 double c3, double c4, double c5,
                 double c6, double c7, double c8)
{
    const std::size_t bytes = raster_size(width, height);
    raster ycc = raster_alloc(bytes);
    const double c[9] = {c0, c1, c2, c3, c4, c5, c6, c7, c8};
    convert(rgb, ycc.get(), bytes / 3, c);
    return ycc;
}
