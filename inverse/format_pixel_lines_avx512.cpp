// SPDX-License-Identifier: MIT
// The pixel listing's lines with AVX-512: sixteen samples' digits at a time
// in 4-byte slots, their leading zeros dropped by one byte compression.
//
// Every function here that uses vector instructions is marked LUMA_AVX512.
// First: it includes the intrinsics (kernels/avx512_target.h says why).
#include "kernels/avx512_target.h"

#include <bit>

#include "inverse/listing_kernels.h"

namespace luma {
namespace {

// A step is 16 pixels, 48 samples: a whole number of pixels, so that each
// sample's separator sits at a fixed place, and three vectors of 16 slots.
constexpr std::size_t step_pixels = 16;
constexpr __mmask64 step_bytes = (__mmask64{1} << 48) - 1;

// 16-bit lanes as pairs, low lane first, in every 32-bit lane.
LUMA_AVX512 __m512i pairs(std::uint16_t low, std::uint16_t high)
{
    return _mm512_set1_epi32(static_cast<std::int32_t>(low | static_cast<std::uint32_t>(high) << 16));
}

// The vpermb control that puts sample `first + k` of the step in bytes 0
// and 2 of slot k.
LUMA_AVX512 __m512i broadcast_control(int first)
{
    alignas(64) std::uint8_t at[64] = {};
    for (int k = 0; k < 16; ++k)
        at[4 * k] = at[4 * k + 2] = static_cast<std::uint8_t>(first + k);
    return _mm512_load_si512(at);
}

// What each slot's digits get added: '0' over the three digits, and the
// separator of sample `first + k`, which ends its pixel's line after every
// third sample.
LUMA_AVX512 __m512i characters(int first)
{
    alignas(64) std::uint8_t at[64];
    for (int k = 0; k < 16; ++k) {
        at[4 * k] = at[4 * k + 1] = at[4 * k + 2] = '0';
        at[4 * k + 3] = (first + k) % 3 == 2 ? '\n' : ' ';
    }
    return _mm512_load_si512(at);
}

// The compiler would turn multiplications by these constants into shifts and
// adds, which take more instructions than the multiplication.
LUMA_AVX512 __m512i opaque(__m512i x)
{
    asm("" : "+v"(x));
    return x;
}

}  // namespace

LUMA_AVX512 std::size_t format_pixel_lines_avx512(const std::uint8_t* rgb, std::size_t pixels, char* out)
{
    const __m512i control[3] = {broadcast_control(0), broadcast_control(16), broadcast_control(32)};
    const __m512i text[3] = {characters(0), characters(16), characters(32)};
    const __m512i by_hundred_ten = pairs(656, 6554);
    const __m512i by_2559_10 = opaque(pairs(2559, 10));
    const __m512i by_257 = opaque(_mm512_set1_epi16(257));
    const __m512i high_lane = pairs(0, 0xffff);
    // Slot bytes v, v, v, v against these: v >= 100, v >= 10, always, always,
    // the bytes of the slot's text to keep.
    const __m512i thresholds = _mm512_set1_epi32(100 | 10 << 8);
    char* p = out;
    std::size_t done = 0;
    for (; pixels - done >= step_pixels; done += step_pixels) {
        // A plain load where the input holds all 64 bytes: with masked loads
        // throughout, the listing ran at half the speed (AMD Zen 5).
        const std::uint8_t* s = rgb + 3 * done;
        const __m512i samples = pixels - done >= 22 ? _mm512_loadu_si512(s) : _mm512_maskz_loadu_epi8(step_bytes, s);
        for (int j = 0; j < 3; ++j) {
            // Each slot holds the sample v in both 16-bit lanes (low bytes).
            // For v in
            // 0..255, v*656 >> 16 is v/100 (h) and v*6554 >> 16 is v/10 (q),
            // both truncated; the tests check every v. Then the low lane
            // becomes 256*q - 2559*h = h + 256*(q - 10h) and the high one
            // v - 10q: the three digits in memory order.
            const __m512i v = _mm512_maskz_permutexvar_epi8(0x5555555555555555, control[j], samples);
            const __m512i hq = _mm512_mulhi_epu16(v, by_hundred_ten);
            const __m512i q_and_v = _mm512_ternarylogic_epi32(_mm512_srli_epi32(hq, 8), v, high_lane, 0xf8);
            const __m512i digits = _mm512_sub_epi16(q_and_v, _mm512_mullo_epi16(hq, by_2559_10));
            const __mmask64 keep = _mm512_cmpge_epu8_mask(_mm512_mullo_epi16(v, by_257), thresholds);
            _mm512_storeu_si512(p, _mm512_maskz_compress_epi8(keep, _mm512_add_epi8(digits, text[j])));
            p += std::popcount(static_cast<std::uint64_t>(keep));
        }
    }
    // Fewer than a step: the portable loop, which reads no further.
    const auto written = static_cast<std::size_t>(p - out);
    return written + format_pixel_lines_portable(rgb + 3 * done, pixels - done, p);
}

}  // namespace luma
