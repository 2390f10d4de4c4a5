// lumasplit's colour transform four pixels at a time with SSE2, which every
// x86-64 machine has.
#include "forward/forward_kernels.h"

#include <emmintrin.h>

namespace {

// (x*wx + y*wy) + z*wz, each operation rounded on its own.
__m128d weigh(__m128d x, __m128d wx, __m128d y, __m128d wy, __m128d z, __m128d wz)
{
    return _mm_add_pd(_mm_add_pd(_mm_mul_pd(x, wx), _mm_mul_pd(y, wy)), _mm_mul_pd(z, wz));
}

// Samples s[0], s[3], s[6], s[9] as two vectors of two doubles.
void load_channel(const std::uint8_t* s, __m128d& lo, __m128d& hi)
{
    lo = _mm_cvtepi32_pd(_mm_setr_epi32(s[0], s[3], 0, 0));
    hi = _mm_cvtepi32_pd(_mm_setr_epi32(s[6], s[9], 0, 0));
}

__m128i truncated(__m128d lo, __m128d hi)
{
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
}

}  // namespace

void lumasplit_pixels_sse2(const std::uint8_t* rgb, std::uint8_t* out, std::size_t pixels, const double c[9])
{
    __m128d w[9];
    for (int k = 0; k < 9; ++k)
        w[k] = _mm_set1_pd(c[k]);
    const __m128d offset = _mm_set1_pd(128.0);
    std::size_t i = 0;
    for (; i + 4 <= pixels; i += 4) {
        const std::uint8_t* src = rgb + 3 * i;
        __m128d r0, r1, g0, g1, b0, b1;
        load_channel(src, r0, r1);
        load_channel(src + 1, g0, g1);
        load_channel(src + 2, b0, b1);
        alignas(16) std::int32_t v[3][4];
        _mm_store_si128(reinterpret_cast<__m128i*>(v[0]),
                        truncated(weigh(r0, w[0], g0, w[1], b0, w[2]), weigh(r1, w[0], g1, w[1], b1, w[2])));
        _mm_store_si128(reinterpret_cast<__m128i*>(v[1]),
                        truncated(_mm_add_pd(weigh(r0, w[3], g0, w[4], b0, w[5]), offset),
                                  _mm_add_pd(weigh(r1, w[3], g1, w[4], b1, w[5]), offset)));
        _mm_store_si128(reinterpret_cast<__m128i*>(v[2]),
                        truncated(_mm_add_pd(weigh(r0, w[6], g0, w[7], b0, w[8]), offset),
                                  _mm_add_pd(weigh(r1, w[6], g1, w[7], b1, w[8]), offset)));
        std::uint8_t* dst = out + 3 * i;
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 3; ++k)
                dst[3 * j + k] = static_cast<std::uint8_t>(v[k][j]);
    }
    for (; i < pixels; ++i) {
        const double r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        out[3 * i] = static_cast<std::uint8_t>(static_cast<int>((r * c[0] + g * c[1]) + b * c[2]));
        out[3 * i + 1] = static_cast<std::uint8_t>(static_cast<int>(((r * c[3] + g * c[4]) + b * c[5]) + 128.0));
        out[3 * i + 2] = static_cast<std::uint8_t>(static_cast<int>(((r * c[6] + g * c[7]) + b * c[8]) + 128.0));
    }
}
