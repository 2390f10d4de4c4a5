// lumamerge's colour transform eight pixels at a time with AVX2 (no FMA).
//
// This unit alone is compiled for AVX2, so it uses nothing inline from a header
// that another unit might share: a copy compiled here could replace theirs.
#include "inverse/inverse_kernels.h"

#include <immintrin.h>

namespace {

// pshufb controls: -128 clears a byte.
struct shuffle {
    alignas(16) signed char at[16];
};

// Samples of one channel of 8 pixels (24 bytes, held as bytes 0..15 in one
// register and bytes 8..23 in another) into bytes 0..7.
constexpr shuffle gather(int channel, bool upper)
{
    shuffle s{};
    for (int i = 0; i < 16; ++i)
        s.at[i] = -128;
    for (int i = 0; i < 8; ++i) {
        const int at = 3 * i + channel;
        if (!upper && at < 16)
            s.at[i] = static_cast<signed char>(at);
        if (upper && at >= 16)
            s.at[i] = static_cast<signed char>(at - 8);
    }
    return s;
}

// Output bytes first..first+15 of 8 pixels from [c0 x8, c1 x8] (`pair`) or
// [c2 x8, ...] (not `pair`).
constexpr shuffle scatter(int first, bool pair)
{
    shuffle s{};
    for (int j = 0; j < 16; ++j) {
        const int i = (first + j) / 3;
        const int channel = (first + j) % 3;
        s.at[j] = -128;
        if (i < 8 && pair && channel < 2)
            s.at[j] = static_cast<signed char>(8 * channel + i);
        if (i < 8 && !pair && channel == 2)
            s.at[j] = static_cast<signed char>(i);
    }
    return s;
}

constexpr shuffle gather_lo[3] = {gather(0, false), gather(1, false), gather(2, false)};
constexpr shuffle gather_hi[3] = {gather(0, true), gather(1, true), gather(2, true)};
constexpr shuffle scatter_pair[2] = {scatter(0, true), scatter(16, true)};
constexpr shuffle scatter_last[2] = {scatter(0, false), scatter(16, false)};

__m128i control(const shuffle& s)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(s.at));
}

// One channel of 8 pixels, less `bias`, as two vectors of four doubles.
struct channel {
    __m256d lo, hi;
};

channel load_channel(__m128i a, __m128i b, int k, int bias)
{
    const __m128i bytes = _mm_or_si128(_mm_shuffle_epi8(a, control(gather_lo[k])),
                                       _mm_shuffle_epi8(b, control(gather_hi[k])));
    const __m256i ints = _mm256_sub_epi32(_mm256_cvtepu8_epi32(bytes), _mm256_set1_epi32(bias));
    return {_mm256_cvtepi32_pd(_mm256_castsi256_si128(ints)), _mm256_cvtepi32_pd(_mm256_extracti128_si256(ints, 1))};
}

// (x*wx + y*wy) + z*wz, each operation rounded on its own.
__m256d weigh(__m256d x, __m256d wx, __m256d y, __m256d wy, __m256d z, __m256d wz)
{
    return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, wx), _mm256_mul_pd(y, wy)), _mm256_mul_pd(z, wz));
}

// Above 255 gives 255 and below 0 gives 0 (the clamp before truncation leaves
// every other value's integer part alone), truncated toward zero, as 8
// 16-bit lanes.
__m128i clamped(__m256d lo, __m256d hi)
{
    const __m256d top = _mm256_set1_pd(255.0);
    const __m256d zero = _mm256_setzero_pd();
    return _mm_packus_epi32(_mm256_cvttpd_epi32(_mm256_max_pd(_mm256_min_pd(lo, top), zero)),
                            _mm256_cvttpd_epi32(_mm256_max_pd(_mm256_min_pd(hi, top), zero)));
}

}  // namespace

void lumamerge_pixels_avx2(const std::uint8_t* ycc, std::uint8_t* out, std::size_t pixels, const double d[9])
{
    __m256d w[9];
    for (int k = 0; k < 9; ++k)
        w[k] = _mm256_set1_pd(d[k]);
    std::size_t i = 0;
    for (; i + 8 <= pixels; i += 8) {
        const std::uint8_t* src = ycc + 3 * i;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8));
        const channel y = load_channel(a, b, 0, 0);
        const channel cb = load_channel(a, b, 1, 128);
        const channel cr = load_channel(a, b, 2, 128);
        const __m128i red = clamped(weigh(y.lo, w[0], cb.lo, w[1], cr.lo, w[2]), weigh(y.hi, w[0], cb.hi, w[1], cr.hi, w[2]));
        const __m128i green = clamped(weigh(y.lo, w[3], cb.lo, w[4], cr.lo, w[5]), weigh(y.hi, w[3], cb.hi, w[4], cr.hi, w[5]));
        const __m128i blue = clamped(weigh(y.lo, w[6], cb.lo, w[7], cr.lo, w[8]), weigh(y.hi, w[6], cb.hi, w[7], cr.hi, w[8]));
        const __m128i pair = _mm_packus_epi16(red, green);
        const __m128i last = _mm_packus_epi16(blue, blue);
        std::uint8_t* dst = out + 3 * i;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                         _mm_or_si128(_mm_shuffle_epi8(pair, control(scatter_pair[0])),
                                      _mm_shuffle_epi8(last, control(scatter_last[0]))));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16),
                         _mm_or_si128(_mm_shuffle_epi8(pair, control(scatter_pair[1])),
                                      _mm_shuffle_epi8(last, control(scatter_last[1]))));
    }
    // The last few pixels through the reference itself, so body and tail agree.
    lumamerge_pixels_reference(ycc + 3 * i, out + 3 * i, pixels - i, d);
}
