// SPDX-License-Identifier: MIT
// lumasplit's colour transform eight pixels at a time with AVX2, on integer
// numerators (kernels/integer_matrix.h), with the reference evaluating each
// pixel whose numerator lands on a boundary.
#include "forward/forward_kernels.h"
#include "kernels/avx2_pixels.h"

namespace luma {
namespace {

// Chroma lanes of a group's later pixels from its first: groups of 2 or 4 start
// at pixels 0 and 4 of a step, as steps start at multiples of 8 in a row.
template <std::size_t group>
LUMA_AVX2 __m256i share(__m256i v)
{
    if constexpr (group == 2)
        return _mm256_shuffle_epi32(v, 0xa0);  // lanes 0 0 2 2
    else if constexpr (group == 4)
        return _mm256_shuffle_epi32(v, 0x00);
    else
        return v;
}

// Steps of eight pixels from x on, each stored, up to the first in which a
// pixel has a numerator on a boundary or the row's last whole step; returns
// where it stopped: at that step, with its pixels on a boundary in
// `flagged`, one bit each, and in `samples` its samples, which in place the
// store has covered; or after the last whole step, with `flagged` 0. No
// call inside: across a call the constants would leave the registers, and
// the loop would grow.
template <std::size_t group>
LUMA_AVX2 std::size_t steps_until_flagged(const lumasplit_setup& s, const std::uint8_t* src, std::uint8_t* dst,
                                          std::size_t x, std::size_t width, std::uint32_t& flagged,
                                          std::uint8_t (&samples)[24])
{
    const integer_matrix& m = s.m;
    // Per output sample r: N = (R*k0 + G*k1) + (B*k2 + 128*off), from the
    // pairs (R, G) and (B, 128) of each pixel; off is 10000 for chroma.
    __m256i w01[3], w2[3];
    for (int r = 0; r < 3; ++r) {
        w01[r] = avx2_weights(m.k[3 * r], m.k[3 * r + 1]);
        w2[r] = avx2_weights(m.k[3 * r + 2], r == 0 ? 0 : 10000);
    }
    const __m256i with_128 = _mm256_set1_epi32(128 << 16);
    const __m256i inexact_01 = avx2_weights(m.inexact[0] ? -1 : 0, m.inexact[1] ? -1 : 0);
    const __m256i inexact_2 = avx2_weights(m.inexact[2] ? -1 : 0, 0);
    const __m256i pairs_01 = avx2_control_vector(avx2_pairs_01);
    const __m256i pairs_2 = avx2_control_vector(avx2_pairs_2);

    for (; x + 8 <= width; x += 8) {
        const __m256i v = avx2_load8(src + 3 * x);
        const __m256i a = _mm256_shuffle_epi8(v, pairs_01);
        const __m256i b = _mm256_or_si256(_mm256_shuffle_epi8(v, pairs_2), with_128);
        __m256i q[3], multiple[3];
        for (int r = 0; r < 3; ++r)
            q[r] = avx2_quotient(_mm256_add_epi32(_mm256_madd_epi16(a, w01[r]), _mm256_madd_epi16(b, w2[r])),
                                 multiple[r]);
        avx2_store8(dst + 3 * x, q[0], share<group>(q[1]), share<group>(q[2]));
        // Boundaries are rare: look at the samples only when a numerator is a
        // multiple of 10000.
        const __m256i multiples = _mm256_or_si256(multiple[0], _mm256_or_si256(multiple[1], multiple[2]));
        if (!_mm256_testz_si256(multiples, multiples)) {
            const __m256i boundary = _mm256_andnot_si256(avx2_exact_pixels(a, inexact_01, b, inexact_2), multiples);
            if (!_mm256_testz_si256(boundary, boundary)) {
                flagged = avx2_lanes(boundary);
                avx2_unload8(samples, v);
                return x;
            }
        }
    }
    flagged = 0;
    return x;
}

}  // namespace

template <std::size_t group>
LUMA_AVX2 void lumasplit_row_avx2(const lumasplit_setup& s, const std::uint8_t* src, std::uint8_t* dst,
                                  std::size_t width)
{
    std::size_t x = 0;
    for (;;) {
        std::uint32_t flagged;
        std::uint8_t samples[24];
        x = steps_until_flagged<group>(s, src, dst, x, width, flagged, samples);
        if (flagged == 0)
            break;
        // The doubles decide the pixels on a boundary alone.
        lumasplit_flagged_reference(samples, dst + 3 * x, 8, flagged, group, s.c);
        x += 8;
    }
    // The last pixels of the row start a group too.
    lumasplit_pixels_reference(src + 3 * x, dst + 3 * x, width - x, group, s.c);
}

// The instantiations carry the target too: GCC takes it from them, not from
// the template (declared without it in the header).
template LUMA_AVX2 void lumasplit_row_avx2<1>(const lumasplit_setup&, const std::uint8_t*, std::uint8_t*, std::size_t);
template LUMA_AVX2 void lumasplit_row_avx2<2>(const lumasplit_setup&, const std::uint8_t*, std::uint8_t*, std::size_t);
template LUMA_AVX2 void lumasplit_row_avx2<4>(const lumasplit_setup&, const std::uint8_t*, std::uint8_t*, std::size_t);

}  // namespace luma
