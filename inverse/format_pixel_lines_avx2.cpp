// SPDX-License-Identifier: MIT
// The pixel listing's lines with AVX2: the digits of sixteen samples at a
// time, then each four samples' text packed together by one byte shuffle.
//
// Every function here that uses vector instructions is marked LUMA_AVX2.
#include "inverse/listing_kernels.h"

#include <immintrin.h>

#include "kernels/avx2_target.h"

namespace luma {

namespace {

// A step is 16 pixels, 48 samples: a whole number of pixels, so that each
// sample's separator sits at a fixed place, and of 16-sample vectors.
constexpr std::size_t step_pixels = 16;

// Each sample is first written as 4 bytes, hundreds, tens, ones and
// separator, leading zeros included. Four such slots make a 16-byte vector;
// `packing[mask]` is the pshufb control that drops the leading zeros and packs
// the rest together, `packed_bytes[mask]` the length of the result. Bits 2k
// and 2k+1 of the mask say that slot k has at least 10 and at least 100.
struct packing_table {
    alignas(16) std::uint8_t control[256][16];
    std::uint8_t packed_bytes[256];
};

constexpr packing_table make_packing()
{
    packing_table t{};
    for (int mask = 0; mask < 256; ++mask) {
        int at = 0;
        for (int k = 0; k < 4; ++k) {
            const bool tens = (mask >> (2 * k) & 1) != 0;
            const bool hundreds = tens && (mask >> (2 * k + 1) & 1) != 0;
            const int digits = 1 + int{tens} + int{hundreds};
            for (int d = 3 - digits; d < 4; ++d)
                t.control[mask][at++] = static_cast<std::uint8_t>(4 * k + d);
        }
        t.packed_bytes[mask] = static_cast<std::uint8_t>(at);
        for (; at < 16; ++at)
            t.control[mask][at] = 0x80;  // clears the byte
    }
    return t;
}

constexpr packing_table packing = make_packing();

// Packs four slots, stores all 16 bytes at p and returns the end of the text.
LUMA_AVX2 char* put_four(char* p, __m128i slots, unsigned mask)
{
    const __m128i control = _mm_load_si128(reinterpret_cast<const __m128i*>(packing.control[mask]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_shuffle_epi8(slots, control));
    return p + packing.packed_bytes[mask];
}

// The high byte of each slot's upper 16-bit half: '0' over the ones digit and
// the separator of sample `first + k` of the step, which ends its pixel's
// line after every third sample.
LUMA_AVX2 __m256i ones_and_separators(int first)
{
    alignas(32) std::uint16_t words[16];
    for (int k = 0; k < 16; ++k)
        words[k] = static_cast<std::uint16_t>('0' | ((first + k) % 3 == 2 ? '\n' : ' ') << 8);
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(words));
}

// The compiler would turn multiplications by these constants into shifts and
// adds, which take more instructions than the multiplication.
LUMA_AVX2 __m256i opaque(__m256i x)
{
    asm("" : "+x"(x));
    return x;
}

}  // namespace

LUMA_AVX2 std::size_t format_pixel_lines_avx2(const std::uint8_t* rgb, std::size_t pixels, char* out)
{
    const __m256i separators[3] = {ones_and_separators(0), ones_and_separators(16), ones_and_separators(32)};
    const __m256i by_656 = _mm256_set1_epi16(656);
    const __m256i by_6554 = _mm256_set1_epi16(6554);
    const __m256i by_2559 = opaque(_mm256_set1_epi16(2559));
    const __m256i by_10 = opaque(_mm256_set1_epi16(10));
    const __m256i zeros = _mm256_set1_epi16(0x3030);
    const __m256i nine = _mm256_set1_epi16(9);
    const __m256i ninety_nine = _mm256_set1_epi16(99);
    const __m256i low_bytes = _mm256_set1_epi16(0x00ff);
    char* p = out;
    std::size_t done = 0;
    for (; pixels - done >= step_pixels; done += step_pixels) {
        const std::uint8_t* s = rgb + 3 * done;
        for (int j = 0; j < 3; ++j) {
            const __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * j)));
            // For v in 0..255 in 16-bit lanes: v*656 >> 16 is v/100 (h) and
            // v*6554 >> 16 is v/10 (q), both truncated; the tests check every v.
            // The slot's low half is h + 256*(q - 10h), its high half v - 10q:
            // the three digits in memory order, to which '0' and the
            // separator are added.
            const __m256i h = _mm256_mulhi_epu16(v, by_656);
            const __m256i q = _mm256_mulhi_epu16(v, by_6554);
            const __m256i high_digits = _mm256_sub_epi16(_mm256_slli_epi16(q, 8), _mm256_mullo_epi16(h, by_2559));
            const __m256i ones = _mm256_sub_epi16(v, _mm256_mullo_epi16(q, by_10));
            const __m256i first_half = _mm256_or_si256(high_digits, zeros);
            const __m256i second_half = _mm256_or_si256(ones, separators[j]);
            // Slots of samples 0-3 and 8-11 (lanes), then 4-7 and 12-15.
            const __m256i slots_a = _mm256_unpacklo_epi16(first_half, second_half);
            const __m256i slots_b = _mm256_unpackhi_epi16(first_half, second_half);
            // Per sample, the low byte's top bit says v >= 10, the high
            // byte's v >= 100: two mask bits a sample, in sample order.
            const __m256i at_least_10 = _mm256_cmpgt_epi16(v, nine);
            const __m256i at_least_100 = _mm256_cmpgt_epi16(v, ninety_nine);
            const auto mask = static_cast<unsigned>(
                _mm256_movemask_epi8(_mm256_and_si256(at_least_10, _mm256_or_si256(at_least_100, low_bytes))));
            p = put_four(p, _mm256_castsi256_si128(slots_a), mask & 0xff);
            p = put_four(p, _mm256_castsi256_si128(slots_b), mask >> 8 & 0xff);
            p = put_four(p, _mm256_extracti128_si256(slots_a, 1), mask >> 16 & 0xff);
            p = put_four(p, _mm256_extracti128_si256(slots_b, 1), mask >> 24);
        }
    }
    // Fewer than a step: the portable loop, which reads no further.
    const auto written = static_cast<std::size_t>(p - out);
    return written + format_pixel_lines_portable(rgb + 3 * done, pixels - done, p);
}

}  // namespace luma
