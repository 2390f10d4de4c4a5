// SPDX-License-Identifier: MIT
// Vector helpers shared by the AVX-512 colour-transform kernels: sixteen
// pixels of three samples in, their integer numerators, and sixteen pixels out.
//
// Every function here that uses vector instructions is marked LUMA_AVX512
// (kernels/avx512_target.h), and all of it has internal linkage.
#pragma once

// First: it includes the intrinsics (kernels/avx512_target.h says why).
#include "kernels/avx512_target.h"

#include <cstddef>
#include <cstdint>

#include "kernels/integer_matrix.h"

namespace luma {
namespace {

// Sixteen pixels, 48 bytes; a step reads and writes no byte outside its row.
constexpr int avx512_step_pixels = 16;
constexpr __mmask64 avx512_step_bytes = (__mmask64{1} << 48) - 1;

// The bytes and the 32-bit lanes of the first `pixels` (below 16) pixels of
// a step.
inline __mmask64 avx512_pixel_bytes(std::size_t pixels)
{
    return (__mmask64{1} << (3 * pixels)) - 1;
}
inline __mmask16 avx512_pixel_lanes(std::size_t pixels)
{
    return static_cast<__mmask16>((1u << pixels) - 1);
}

// A 64-byte vpermb control.
struct avx512_control {
    alignas(64) std::uint8_t at[64];
};

// Each pixel's samples `first` and `second` (none where -1) in the low bytes
// of the two 16-bit lanes of its 32-bit lane, pixels in order; the permute's
// zeroing mask clears every other byte.
constexpr avx512_control avx512_pair_control(int first, int second)
{
    avx512_control s{};
    for (int pixel = 0; pixel < 16; ++pixel) {
        s.at[4 * pixel] = static_cast<std::uint8_t>(3 * pixel + first);
        s.at[4 * pixel + 2] = static_cast<std::uint8_t>(second < 0 ? 0 : 3 * pixel + second);
    }
    return s;
}

// After two saturating packs each 128-bit lane L holds, as bytes, sample 0 of
// pixels 4L..4L+3, then sample 1, then sample 2 twice; this gathers them into
// 48 bytes of pixels in order.
constexpr avx512_control avx512_interleave_control()
{
    avx512_control s{};
    for (int j = 0; j < 48; ++j) {
        const int pixel = j / 3, sample = j % 3;
        s.at[j] = static_cast<std::uint8_t>(16 * (pixel / 4) + 4 * sample + pixel % 4);
    }
    return s;
}

constexpr __mmask64 avx512_low_bytes = 0x5555555555555555;    // the low byte of each 16-bit lane
constexpr __mmask64 avx512_lowest_bytes = 0x1111111111111111;  // the low byte of each 32-bit lane
constexpr avx512_control avx512_pairs_01 = avx512_pair_control(0, 1);
constexpr avx512_control avx512_pairs_2 = avx512_pair_control(2, -1);
constexpr avx512_control avx512_interleave = avx512_interleave_control();

LUMA_AVX512 inline __m512i avx512_control_vector(const avx512_control& s)
{
    return _mm512_load_si512(s.at);
}

// Samples 0 and 1 of each pixel as 16-bit pairs, and sample 2 with zero.
LUMA_AVX512 inline __m512i avx512_pairs_of_01(__m512i v, __m512i control_01)
{
    return _mm512_maskz_permutexvar_epi8(avx512_low_bytes, control_01, v);
}
LUMA_AVX512 inline __m512i avx512_pairs_of_2(__m512i v, __m512i control_2)
{
    return _mm512_maskz_permutexvar_epi8(avx512_lowest_bytes, control_2, v);
}

// The 48 bytes of a whole step at src, of a row with `left` pixels from
// src on (at least 16). A plain load where the row holds all 64 bytes: with
// masked loads throughout, the listing ran at half the speed (AMD Zen 5).
LUMA_AVX512 inline __m512i avx512_load_step(const std::uint8_t* src, std::size_t left)
{
    return left >= 22 ? _mm512_loadu_si512(src) : _mm512_maskz_loadu_epi8(avx512_step_bytes, src);
}

// The 48 bytes of a whole step into dst, as a 32-byte and a 16-byte store: a
// 64-byte masked store would cover the next step's first bytes, and a load
// of them (in place, where dst is the next source) waited for it to retire,
// which halved the kernels' speed (AMD Zen 5).
LUMA_AVX512 inline void avx512_store_step(std::uint8_t* dst, __m512i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm512_castsi512_si256(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32), _mm512_extracti32x4_epi32(v, 2));
}

// Sixteen samples of each channel (one per 32-bit lane), each clamped to
// 0..255, as sixteen pixels in the low 48 bytes.
LUMA_AVX512 inline __m512i avx512_pack16(__m512i s0, __m512i s1, __m512i s2, __m512i interleave)
{
    const __m512i t = _mm512_packus_epi16(_mm512_packus_epi32(s0, s1), _mm512_packus_epi32(s2, s2));
    return _mm512_permutexvar_epi8(interleave, t);
}

// Pairs of 16-bit weights (a, b) in every 32-bit lane, for vpdpwssd.
LUMA_AVX512 inline __m512i avx512_weights(std::int16_t a, std::int16_t b)
{
    return _mm512_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint16_t>(a))
                             | static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(b)) << 16));
}

// n / 10000 rounded down for numerators 0 <= n < decimal_numerator_limit,
// and in `multiple` the lanes where such an n is a multiple of 10000. Below
// 0 the quotient is at most 0, above the limit at least 255 (never wrapping),
// and `multiple` may be set or not. For |n| < 2^28 the quotient lies within
// 16 bits, so one pmaddwd of its low half gives q * 10000 exactly.
LUMA_AVX512 inline __m512i avx512_quotient(__m512i n, __mmask16& multiple)
{
    const __m512 f = _mm512_cvtepi32_ps(n);  // exact: |n| < 2^24 where it matters
    const __m512i q = _mm512_cvttps_epi32(_mm512_mul_ps(f, _mm512_set1_ps(decimal_quotient_scale)));
    multiple = _mm512_cmpeq_epi32_mask(_mm512_madd_epi16(q, _mm512_set1_epi32(10000)), n);
    return q;
}

// The quotients q[r] (as avx512_quotient) of the numerators
// offset[r] + a * w01[r] + b * w2[r] of a step's pixels, from the sample
// pairs a and b, for r = 0, 1, 2; returns the lanes of `lanes` in which any
// of the three numerators is a multiple of 10000.
LUMA_AVX512 inline __mmask16 avx512_quotients(__m512i a, __m512i b, const __m512i w01[3], const __m512i w2[3],
                                             const __m512i offset[3], __mmask16 lanes, __m512i q[3])
{
    __mmask16 multiple[3];
    for (int r = 0; r < 3; ++r)
        q[r] = avx512_quotient(_mm512_dpwssd_epi32(_mm512_dpwssd_epi32(offset[r], a, w01[r]), b, w2[r]), multiple[r]);
    return (multiple[0] | multiple[1] | multiple[2]) & lanes;
}

// The lanes whose pixel has a non-zero sample where `mask_a` or `mask_b`
// keeps one (a sample that meets a non-integer weight).
LUMA_AVX512 inline __mmask16 avx512_inexact_pixels(__m512i a, __m512i mask_a, __m512i b, __m512i mask_b)
{
    return _mm512_test_epi32_mask(a, mask_a) | _mm512_test_epi32_mask(b, mask_b);
}

}  // namespace
}  // namespace luma
