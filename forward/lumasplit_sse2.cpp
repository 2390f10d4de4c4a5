// lumasplit's colour transform two pixels at a time with SSE2, which every
// x86-64 machine has: products from exact tables, sums and truncation in
// vectors of two doubles.
#include "forward/forward_kernels.h"

#include <emmintrin.h>

namespace {

// The products of one sample value with weight k for two pixels.
__m128d products(const double (&t)[9][256], int k, std::uint8_t first, std::uint8_t second)
{
    return _mm_loadh_pd(_mm_load_sd(&t[k][first]), &t[k][second]);
}

}  // namespace

void lumasplit_pixels_sse2(const std::uint8_t* rgb, std::uint8_t* out, std::size_t pixels, const double c[9])
{
    // Each product is the same double multiplication as the reference's, done
    // once per sample value (see lumasplit_portable.cpp).
    alignas(16) double t[9][256];
    for (int k = 0; k < 9; ++k)
        for (int v = 0; v < 256; ++v)
            t[k][v] = static_cast<double>(v) * c[k];
    const __m128d offset = _mm_set1_pd(128.0);
    std::size_t i = 0;
    for (; i + 2 <= pixels; i += 2) {
        const std::uint8_t* s = rgb + 3 * i;
        const __m128d y = _mm_add_pd(_mm_add_pd(products(t, 0, s[0], s[3]), products(t, 1, s[1], s[4])),
                                     products(t, 2, s[2], s[5]));
        const __m128d cb = _mm_add_pd(_mm_add_pd(_mm_add_pd(products(t, 3, s[0], s[3]), products(t, 4, s[1], s[4])),
                                                 products(t, 5, s[2], s[5])),
                                      offset);
        const __m128d cr = _mm_add_pd(_mm_add_pd(_mm_add_pd(products(t, 6, s[0], s[3]), products(t, 7, s[1], s[4])),
                                                 products(t, 8, s[2], s[5])),
                                      offset);
        // Truncated toward zero: [Y0 Cb0 Y1 Cb1] and [Cr0 x Cr1 x].
        alignas(16) std::int32_t v[2][4];
        _mm_store_si128(reinterpret_cast<__m128i*>(v[0]), _mm_unpacklo_epi32(_mm_cvttpd_epi32(y), _mm_cvttpd_epi32(cb)));
        _mm_store_si128(reinterpret_cast<__m128i*>(v[1]), _mm_cvttpd_epi32(cr));
        std::uint8_t* d = out + 3 * i;
        d[0] = static_cast<std::uint8_t>(v[0][0]);
        d[1] = static_cast<std::uint8_t>(v[0][1]);
        d[2] = static_cast<std::uint8_t>(v[1][0]);
        d[3] = static_cast<std::uint8_t>(v[0][2]);
        d[4] = static_cast<std::uint8_t>(v[0][3]);
        d[5] = static_cast<std::uint8_t>(v[1][1]);
    }
    for (; i < pixels; ++i) {
        const std::uint8_t r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        out[3 * i] = static_cast<std::uint8_t>(static_cast<int>((t[0][r] + t[1][g]) + t[2][b]));
        out[3 * i + 1] = static_cast<std::uint8_t>(static_cast<int>(((t[3][r] + t[4][g]) + t[5][b]) + 128.0));
        out[3 * i + 2] = static_cast<std::uint8_t>(static_cast<int>(((t[6][r] + t[7][g]) + t[8][b]) + 128.0));
    }
}
