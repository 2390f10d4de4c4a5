// lumasplit's colour transform eight pixels at a time with AVX2 (no FMA).
//
// This unit alone is compiled for AVX2, so it uses nothing inline from a header
// that another unit might share: a copy compiled here could replace theirs.
#include "forward/forward_kernels.h"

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

// One channel of 8 pixels as two vectors of four doubles.
struct channel {
    __m256d lo, hi;
};

channel load_channel(__m128i a, __m128i b, int k)
{
    const __m128i bytes = _mm_or_si128(_mm_shuffle_epi8(a, control(gather_lo[k])),
                                       _mm_shuffle_epi8(b, control(gather_hi[k])));
    const __m256i ints = _mm256_cvtepu8_epi32(bytes);
    return {_mm256_cvtepi32_pd(_mm256_castsi256_si128(ints)), _mm256_cvtepi32_pd(_mm256_extracti128_si256(ints, 1))};
}

// (x*wx + y*wy) + z*wz, each operation rounded on its own.
__m256d weigh(__m256d x, __m256d wx, __m256d y, __m256d wy, __m256d z, __m256d wz)
{
    return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, wx), _mm256_mul_pd(y, wy)), _mm256_mul_pd(z, wz));
}

// Truncated toward zero, low eight bits of each, as 8 16-bit lanes.
__m128i low_bytes(__m256d lo, __m256d hi)
{
    const __m128i mask = _mm_set1_epi32(0xff);
    return _mm_packus_epi32(_mm_and_si128(_mm256_cvttpd_epi32(lo), mask), _mm_and_si128(_mm256_cvttpd_epi32(hi), mask));
}

}  // namespace

void lumasplit_pixels_avx2(const std::uint8_t* rgb, std::uint8_t* out, std::size_t pixels, const double c[9])
{
    __m256d w[9];
    for (int k = 0; k < 9; ++k)
        w[k] = _mm256_set1_pd(c[k]);
    const __m256d offset = _mm256_set1_pd(128.0);
    std::size_t i = 0;
    for (; i + 8 <= pixels; i += 8) {
        const std::uint8_t* src = rgb + 3 * i;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8));
        const channel r = load_channel(a, b, 0);
        const channel g = load_channel(a, b, 1);
        const channel bl = load_channel(a, b, 2);
        const __m128i y = low_bytes(weigh(r.lo, w[0], g.lo, w[1], bl.lo, w[2]), weigh(r.hi, w[0], g.hi, w[1], bl.hi, w[2]));
        const __m128i cb = low_bytes(_mm256_add_pd(weigh(r.lo, w[3], g.lo, w[4], bl.lo, w[5]), offset),
                                     _mm256_add_pd(weigh(r.hi, w[3], g.hi, w[4], bl.hi, w[5]), offset));
        const __m128i cr = low_bytes(_mm256_add_pd(weigh(r.lo, w[6], g.lo, w[7], bl.lo, w[8]), offset),
                                     _mm256_add_pd(weigh(r.hi, w[6], g.hi, w[7], bl.hi, w[8]), offset));
        const __m128i pair = _mm_packus_epi16(y, cb);
        const __m128i last = _mm_packus_epi16(cr, cr);
        std::uint8_t* dst = out + 3 * i;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                         _mm_or_si128(_mm_shuffle_epi8(pair, control(scatter_pair[0])),
                                      _mm_shuffle_epi8(last, control(scatter_last[0]))));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16),
                         _mm_or_si128(_mm_shuffle_epi8(pair, control(scatter_pair[1])),
                                      _mm_shuffle_epi8(last, control(scatter_last[1]))));
    }
    // The last few pixels through the reference itself, so body and tail agree.
    lumasplit_pixels_reference(rgb + 3 * i, out + 3 * i, pixels - i, c);
}
