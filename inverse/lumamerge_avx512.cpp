// SPDX-License-Identifier: MIT
// lumamerge's colour transform sixteen pixels at a time with AVX-512, on
// integer numerators (kernels/integer_matrix.h), with the reference evaluating
// each pixel whose numerator lands on a boundary.
// First: it includes the intrinsics (kernels/avx512_target.h says why).
#include "kernels/avx512_pixels.h"

#include "inverse/inverse_kernels.h"

namespace luma {
namespace {

// The constants of a row's steps.
struct inverse_weights {
    __m512i w01[3], w2[3], offset[3];
    __m512i offset_01, offset_2, inexact_01, inexact_2, pairs_01, pairs_2, interleave;
};

// The pixels of a step at v (in the lanes `lanes`) as 48 bytes in `result`;
// returns the lanes whose pixel has a numerator on a boundary, which the
// doubles must decide.
LUMA_AVX512 inline __mmask16 step(const inverse_weights& w, __m512i v, __mmask16 lanes, __m512i& result)
{
    const __m512i a = avx512_pairs_of_01(v, w.pairs_01);
    const __m512i b = avx512_pairs_of_2(v, w.pairs_2);
    __m512i q[3];
    const __mmask16 multiples = avx512_quotients(a, b, w.w01, w.w2, w.offset, lanes, q);
    // Storing clamps: below 0 gives 0, above 255 gives 255, as the quotient
    // never wraps there.
    result = avx512_pack16(q[0], q[1], q[2], w.interleave);
    // Boundaries are rare: look at the samples, as the signed values the
    // weights meet, only when a numerator is a multiple of 10000.
    if (multiples == 0)
        return 0;
    return multiples
           & avx512_inexact_pixels(_mm512_sub_epi16(a, w.offset_01), w.inexact_01, _mm512_sub_epi16(b, w.offset_2),
                                   w.inexact_2);
}

// Steps of sixteen pixels from i on, each stored, the row's last pixels as
// a shorter step, up to the first in which a pixel has a numerator on a
// boundary or the row's end; returns where it stopped: at that step, with
// its pixels on a boundary in `flagged`, one bit each, and in `samples` its
// samples, which in place the store has covered; or at the row's end, with
// `flagged` 0. No call inside: across a call the constants would leave the
// registers, and the loop would grow.
LUMA_AVX512 std::size_t steps_until_flagged(const lumamerge_setup& s, const std::uint8_t* ycc, std::uint8_t* out,
                                            std::size_t i, std::size_t width, std::uint32_t& flagged,
                                            std::uint8_t (&samples)[3 * avx512_step_pixels])
{
    const integer_matrix& m = s.m;
    // Per output sample r: N = (Y*k0 + Cb'*k1) + Cr'*k2 with Cb' = Cb - 128,
    // Cr' = Cr - 128, taken as (-128*(k1 + k2) + Y*k0 + Cb*k1) + Cr*k2 from
    // the pairs (Y, Cb) and (Cr, 0) of each pixel: the same integer.
    inverse_weights w;
    for (int r = 0; r < 3; ++r) {
        w.w01[r] = avx512_weights(m.k[3 * r], m.k[3 * r + 1]);
        w.w2[r] = avx512_weights(m.k[3 * r + 2], 0);
        w.offset[r] = _mm512_set1_epi32(-128 * (std::int32_t{m.k[3 * r + 1]} + m.k[3 * r + 2]));
    }
    w.offset_01 = avx512_weights(0, 128);
    w.offset_2 = avx512_weights(128, 0);
    w.inexact_01 = avx512_weights(m.inexact[0] ? -1 : 0, m.inexact[1] ? -1 : 0);
    w.inexact_2 = avx512_weights(m.inexact[2] ? -1 : 0, 0);
    w.pairs_01 = avx512_control_vector(avx512_pairs_01);
    w.pairs_2 = avx512_control_vector(avx512_pairs_2);
    w.interleave = avx512_control_vector(avx512_interleave);

    __m512i t;
    for (; i + avx512_step_pixels <= width; i += avx512_step_pixels) {
        const __m512i v = avx512_load_step(ycc + 3 * i, width - i);
        const __mmask16 on_boundary = step(w, v, 0xffff, t);
        avx512_store_step(out + 3 * i, t);
        if (on_boundary != 0) {
            flagged = on_boundary;
            avx512_store_step(samples, v);
            return i;
        }
    }
    flagged = 0;
    const std::size_t rest = width - i;
    if (rest == 0)
        return i;
    const __mmask64 bytes = avx512_pixel_bytes(rest);
    const __m512i v = _mm512_maskz_loadu_epi8(bytes, ycc + 3 * i);
    flagged = step(w, v, avx512_pixel_lanes(rest), t);
    _mm512_mask_storeu_epi8(out + 3 * i, bytes, t);
    if (flagged != 0)
        _mm512_mask_storeu_epi8(samples, bytes, v);
    return i;
}

}  // namespace

LUMA_AVX512 void lumamerge_row_avx512(const lumamerge_setup& s, const std::uint8_t* ycc, std::uint8_t* out,
                                      std::size_t width)
{
    std::size_t i = 0;
    for (;;) {
        std::uint32_t flagged;
        std::uint8_t samples[3 * avx512_step_pixels];
        i = steps_until_flagged(s, ycc, out, i, width, flagged, samples);
        if (flagged == 0)
            return;
        // The doubles decide the pixels on a boundary alone.
        lumamerge_flagged_reference(samples, out + 3 * i, flagged, s.d);
        i += width - i < avx512_step_pixels ? width - i : avx512_step_pixels;
    }
}

}  // namespace luma
