// lumamerge's colour transform with exact product tables, for any machine.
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

void lumamerge_pixels_portable(const std::uint8_t* ycc, std::uint8_t* out, std::size_t pixels, const double d[9])
{
    // Each of the nine products takes only 256 values, computed once here as
    // the same double multiplications (of Y, Cb - 128, Cr - 128), so every
    // rounding is kept and the per-pixel work is lookups and sums.
    double t[9][256];
    for (int k = 0; k < 9; ++k)
        for (int v = 0; v < 256; ++v)
            t[k][v] = static_cast<double>(k % 3 == 0 ? v : v - 128) * d[k];
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t y = ycc[3 * i];
        const std::uint8_t cb = ycc[3 * i + 1];
        const std::uint8_t cr = ycc[3 * i + 2];
        out[3 * i] = clamp_to_sample((t[0][y] + t[1][cb]) + t[2][cr]);
        out[3 * i + 1] = clamp_to_sample((t[3][y] + t[4][cb]) + t[5][cr]);
        out[3 * i + 2] = clamp_to_sample((t[6][y] + t[7][cb]) + t[8][cr]);
    }
}
