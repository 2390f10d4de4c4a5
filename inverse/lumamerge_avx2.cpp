// SPDX-License-Identifier: MIT
// lumamerge's colour transform eight pixels at a time with AVX2, on integer
// numerators (kernels/integer_matrix.h), with the reference evaluating each
// pixel whose numerator lands on a boundary.
#include "inverse/inverse_kernels.h"
#include "kernels/avx2_pixels.h"

namespace luma {
namespace {

// Steps of eight pixels from i on, each stored, up to the first in which a
// pixel has a numerator on a boundary or the row's last whole step; returns
// where it stopped: at that step, with its pixels on a boundary in
// `flagged`, one bit each, and in `samples` its samples, which in place the
// store has covered; or after the last whole step, with `flagged` 0. No
// call inside: across a call the constants would leave the registers, and
// the loop would grow.
LUMA_AVX2 std::size_t steps_until_flagged(const lumamerge_setup& s, const std::uint8_t* ycc, std::uint8_t* out,
                                          std::size_t i, std::size_t width, std::uint32_t& flagged,
                                          std::uint8_t (&samples)[24])
{
    const integer_matrix& m = s.m;
    // Per output sample r: N = (Y*k0 + Cb'*k1) + Cr'*k2, from the pairs
    // (Y, Cb') and (Cr', 0) of each pixel, with Cb' = Cb - 128, Cr' = Cr - 128.
    __m256i w01[3], w2[3];
    for (int r = 0; r < 3; ++r) {
        w01[r] = avx2_weights(m.k[3 * r], m.k[3 * r + 1]);
        w2[r] = avx2_weights(m.k[3 * r + 2], 0);
    }
    const __m256i offset_01 = avx2_weights(0, 128);
    const __m256i offset_2 = avx2_weights(128, 0);
    const __m256i inexact_01 = avx2_weights(m.inexact[0] ? -1 : 0, m.inexact[1] ? -1 : 0);
    const __m256i inexact_2 = avx2_weights(m.inexact[2] ? -1 : 0, 0);
    const __m256i pairs_01 = avx2_control_vector(avx2_pairs_01);
    const __m256i pairs_2 = avx2_control_vector(avx2_pairs_2);
    for (; i + 8 <= width; i += 8) {
        const __m256i v = avx2_load8(ycc + 3 * i);
        const __m256i a = _mm256_sub_epi16(_mm256_shuffle_epi8(v, pairs_01), offset_01);
        const __m256i b = _mm256_sub_epi16(_mm256_shuffle_epi8(v, pairs_2), offset_2);
        __m256i q[3], multiple[3];
        for (int r = 0; r < 3; ++r) {
            const __m256i n = _mm256_add_epi32(_mm256_madd_epi16(a, w01[r]), _mm256_madd_epi16(b, w2[r]));
            q[r] = avx2_quotient(n, multiple[r]);
        }
        // Storing clamps: below 0 gives 0, above 255 gives 255, as the
        // quotient never wraps there.
        avx2_store8(out + 3 * i, q[0], q[1], q[2]);
        // Boundaries are rare: look at the samples only when a numerator is a
        // multiple of 10000.
        const __m256i multiples = _mm256_or_si256(multiple[0], _mm256_or_si256(multiple[1], multiple[2]));
        if (!_mm256_testz_si256(multiples, multiples)) {
            const __m256i boundary = _mm256_andnot_si256(avx2_exact_pixels(a, inexact_01, b, inexact_2), multiples);
            if (!_mm256_testz_si256(boundary, boundary)) {
                flagged = avx2_lanes(boundary);
                avx2_unload8(samples, v);
                return i;
            }
        }
    }
    flagged = 0;
    return i;
}

}  // namespace

LUMA_AVX2 void lumamerge_row_avx2(const lumamerge_setup& s, const std::uint8_t* ycc, std::uint8_t* out,
                                  std::size_t width)
{
    std::size_t i = 0;
    for (;;) {
        std::uint32_t flagged;
        std::uint8_t samples[24];
        i = steps_until_flagged(s, ycc, out, i, width, flagged, samples);
        if (flagged == 0)
            break;
        // The doubles decide the pixels on a boundary alone.
        lumamerge_flagged_reference(samples, out + 3 * i, flagged, s.d);
        i += 8;
    }
    lumamerge_pixels_reference(ycc + 3 * i, out + 3 * i, width - i, s.d);
}

}  // namespace luma
