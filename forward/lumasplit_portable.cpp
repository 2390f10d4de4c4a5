// lumasplit's colour transform with exact product tables, for any machine.
#include "forward/forward_kernels.h"

void lumasplit_pixels_portable(const std::uint8_t* rgb, std::uint8_t* out, std::size_t pixels, const double c[9])
{
    // A sample has only 256 values, so each of the nine products has only 256
    // results; computing them once as the same double multiplications keeps
    // every rounding, and the per-pixel work is lookups and three sums each.
    double t[9][256];
    for (int k = 0; k < 9; ++k)
        for (int v = 0; v < 256; ++v)
            t[k][v] = static_cast<double>(v) * c[k];
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t r = rgb[3 * i];
        const std::uint8_t g = rgb[3 * i + 1];
        const std::uint8_t b = rgb[3 * i + 2];
        const double y = (t[0][r] + t[1][g]) + t[2][b];
        const double cb = ((t[3][r] + t[4][g]) + t[5][b]) + 128.0;
        const double cr = ((t[6][r] + t[7][g]) + t[8][b]) + 128.0;
        out[3 * i] = static_cast<std::uint8_t>(static_cast<int>(y));
        out[3 * i + 1] = static_cast<std::uint8_t>(static_cast<int>(cb));
        out[3 * i + 2] = static_cast<std::uint8_t>(static_cast<int>(cr));
    }
}
