// SPDX-License-Identifier: MIT
// Vector helpers shared by the AVX2 colour-transform kernels: eight pixels of
// three samples in, their integer numerators, and eight pixels out.
//
// Every function here is marked LUMA_AVX2 (kernels/avx2_target.h) and has
// internal linkage.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "kernels/avx2_target.h"
#include "kernels/integer_matrix.h"

namespace luma {
namespace {

// A 32-byte shuffle control (-128 clears a byte), as pshufb works: each
// 16-byte half picks from its own half.
struct avx2_control {
    alignas(32) signed char at[32];
};

// Eight pixels are held as pixels 0-3 in bytes 0..11 of the low half and
// pixels 4-7 in bytes 4..15 of the high half (see avx2_load8).
constexpr int avx2_pixel_byte(int half, int pixel)
{
    return half == 0 ? 3 * pixel : 4 + 3 * pixel;
}

// Each pixel's samples `first` and `second` (or zero where second is -1) as
// two 16-bit lanes of a 32-bit lane, pixels in order.
constexpr avx2_control avx2_pair_control(int first, int second)
{
    avx2_control s{};
    for (int half = 0; half < 2; ++half)
        for (int pixel = 0; pixel < 4; ++pixel) {
            signed char* lane = s.at + 16 * half + 4 * pixel;
            lane[0] = static_cast<signed char>(avx2_pixel_byte(half, pixel) + first);
            lane[1] = -128;
            lane[2] = static_cast<signed char>(second < 0 ? -128 : avx2_pixel_byte(half, pixel) + second);
            lane[3] = -128;
        }
    return s;
}

// After two saturating packs each half holds s0, s1, s2, s2 of its four
// pixels as bytes (4 each); this interleaves the first twelve per pixel.
constexpr avx2_control avx2_interleave_control()
{
    avx2_control s{};
    for (int half = 0; half < 2; ++half)
        for (int j = 0; j < 16; ++j)
            s.at[16 * half + j] = static_cast<signed char>(j < 12 ? 4 * (j % 3) + j / 3 : -128);
    return s;
}

constexpr avx2_control avx2_pairs_01 = avx2_pair_control(0, 1);
constexpr avx2_control avx2_pairs_2 = avx2_pair_control(2, -1);
constexpr avx2_control avx2_interleave = avx2_interleave_control();

LUMA_AVX2 inline __m256i avx2_control_vector(const avx2_control& s)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(s.at));
}

// Eight pixels (24 bytes) at src, reading nothing past them.
LUMA_AVX2 inline __m256i avx2_load8(const std::uint8_t* src)
{
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// The eight pixels of a vector from avx2_load8 back as 24 bytes at dst,
// writing nothing past them.
LUMA_AVX2 inline void avx2_unload8(std::uint8_t* dst, __m256i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8), _mm256_extracti128_si256(v, 1));
}

// Eight samples of each channel (one per 32-bit lane), each clamped to
// 0..255, stored as eight pixels (24 bytes) at dst, writing nothing past them.
LUMA_AVX2 inline void avx2_store8(std::uint8_t* dst, __m256i s0, __m256i s1, __m256i s2)
{
    __m256i t = _mm256_packus_epi16(_mm256_packus_epi32(s0, s1), _mm256_packus_epi32(s2, s2));
    t = _mm256_shuffle_epi8(t, avx2_control_vector(avx2_interleave));
    t = _mm256_permutevar8x32_epi32(t, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(t));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm256_extracti128_si256(t, 1));
}

// Pairs of 16-bit weights (a, b) in every 32-bit lane, for _mm256_madd_epi16.
LUMA_AVX2 inline __m256i avx2_weights(std::int16_t a, std::int16_t b)
{
    return _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint16_t>(a))
                             | static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(b)) << 16));
}

// n / 10000 rounded down for numerators 0 <= n < decimal_numerator_limit,
// and in `multiple` all ones where such an n is a multiple of 10000. Below 0
// the quotient is at most 0, above the limit at least 255 (never wrapping),
// and `multiple` may be set or not.
LUMA_AVX2 inline __m256i avx2_quotient(__m256i n, __m256i& multiple)
{
    const __m256 f = _mm256_cvtepi32_ps(n);  // exact: |n| < 2^24 where it matters
    const __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(f, _mm256_set1_ps(decimal_quotient_scale)));
    multiple = _mm256_cmpeq_epi32(_mm256_mullo_epi32(q, _mm256_set1_epi32(10000)), n);
    return q;
}

// All ones in the 32-bit lanes whose pixel has no non-zero sample where
// `mask_a` or `mask_b` keeps one (the samples that meet non-integer weights).
LUMA_AVX2 inline __m256i avx2_exact_pixels(__m256i a, __m256i mask_a, __m256i b, __m256i mask_b)
{
    const __m256i kept = _mm256_or_si256(_mm256_and_si256(a, mask_a), _mm256_and_si256(b, mask_b));
    return _mm256_cmpeq_epi32(kept, _mm256_setzero_si256());
}

// Bit j set where 32-bit lane j is all ones, as a boundary mask has them.
LUMA_AVX2 inline std::uint32_t avx2_lanes(__m256i mask)
{
    return static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(mask)));
}

}  // namespace
}  // namespace luma
