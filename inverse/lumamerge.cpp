// Y/Cb/Cr to RGB: the reference evaluation of lumamerge's colour transform,
// and the stage that runs the fastest kernel this machine has.
#include "inverse/inverse.h"
#include "inverse/inverse_kernels.h"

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

void lumamerge_pixels_reference(const std::uint8_t* ycc, std::uint8_t* out, std::size_t pixels, const double d[9])
{
    const std::size_t bytes = 3 * pixels;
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
        out[p] = clamp_to_sample((y * d[0] + cb * d[1]) + cr * d[2]);
        out[p + 1] = clamp_to_sample((y * d[3] + cb * d[4]) + cr * d[5]);
        out[p + 2] = clamp_to_sample((y * d[6] + cb * d[7]) + cr * d[8]);
    }
}

namespace {

void convert(const std::uint8_t* ycc, std::uint8_t* out, std::size_t pixels, const double d[9])
{
#if defined(LUMA_X86_KERNELS)
    if (__builtin_cpu_supports("avx2"))
        lumamerge_pixels_avx2(ycc, out, pixels, d);
    else
        lumamerge_pixels_sse2(ycc, out, pixels, d);
#else
    lumamerge_pixels_portable(ycc, out, pixels, d);
#endif
}

}  // namespace

raster lumamerge(const std::uint8_t* ycc, int width, int height,
                 double d0, double d1, double d2,
                 double d3, double d4, double d5,
                 double d6, double d7, double d8)
{
    const std::size_t bytes = raster_size(width, height);
    raster rgb = raster_alloc(bytes);
    const double d[9] = {d0, d1, d2, d3, d4, d5, d6, d7, d8};
    convert(ycc, rgb.get(), bytes / 3, d);
    return rgb;
}
