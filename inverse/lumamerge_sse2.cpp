// lumamerge's colour transform four pixels at a time with SSE2, which every
// x86-64 machine has.
#include "inverse/inverse_kernels.h"

#include <emmintrin.h>

namespace {

// (x*wx + y*wy) + z*wz, each operation rounded on its own.
__m128d weigh(__m128d x, __m128d wx, __m128d y, __m128d wy, __m128d z, __m128d wz)
{
    return _mm_add_pd(_mm_add_pd(_mm_mul_pd(x, wx), _mm_mul_pd(y, wy)), _mm_mul_pd(z, wz));
}

// Samples s[0], s[3], s[6], s[9], less `bias`, as two vectors of two doubles.
void load_channel(const std::uint8_t* s, int bias, __m128d& lo, __m128d& hi)
{
    lo = _mm_cvtepi32_pd(_mm_setr_epi32(s[0] - bias, s[3] - bias, 0, 0));
    hi = _mm_cvtepi32_pd(_mm_setr_epi32(s[6] - bias, s[9] - bias, 0, 0));
}

// Above 255 gives 255 and below 0 gives 0 (the clamp before truncation leaves
// every other value's integer part alone), then truncated toward zero.
__m128i clamped(__m128d lo, __m128d hi)
{
    const __m128d top = _mm_set1_pd(255.0);
    const __m128d zero = _mm_setzero_pd();
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_max_pd(_mm_min_pd(lo, top), zero)),
                              _mm_cvttpd_epi32(_mm_max_pd(_mm_min_pd(hi, top), zero)));
}

}  // namespace

void lumamerge_pixels_sse2(const std::uint8_t* ycc, std::uint8_t* out, std::size_t pixels, const double d[9])
{
    __m128d w[9];
    for (int k = 0; k < 9; ++k)
        w[k] = _mm_set1_pd(d[k]);
    std::size_t i = 0;
    for (; i + 4 <= pixels; i += 4) {
        const std::uint8_t* src = ycc + 3 * i;
        __m128d y0, y1, cb0, cb1, cr0, cr1;
        load_channel(src, 0, y0, y1);
        load_channel(src + 1, 128, cb0, cb1);
        load_channel(src + 2, 128, cr0, cr1);
        alignas(16) std::int32_t v[3][4];
        for (int k = 0; k < 3; ++k)
            _mm_store_si128(reinterpret_cast<__m128i*>(v[k]),
                            clamped(weigh(y0, w[3 * k], cb0, w[3 * k + 1], cr0, w[3 * k + 2]),
                                    weigh(y1, w[3 * k], cb1, w[3 * k + 1], cr1, w[3 * k + 2])));
        std::uint8_t* dst = out + 3 * i;
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 3; ++k)
                dst[3 * j + k] = static_cast<std::uint8_t>(v[k][j]);
    }
    // The last few pixels through the reference itself, so body and tail agree.
    lumamerge_pixels_reference(ycc + 3 * i, out + 3 * i, pixels - i, d);
}
