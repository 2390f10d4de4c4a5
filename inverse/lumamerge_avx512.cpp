// SPDX-License-Identifier: MIT
// lumamerge's colour transform sixteen pixels at a time with AVX-512, on
// integer numerators (kernels/integer_matrix.h), with the reference evaluating
// every step of sixteen in which a numerator lands on a boundary.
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

// The pixels of a step at v (in the lanes `lanes`) as 48 bytes in `result`,
// or false where a boundary leaves them to the reference.
LUMA_AVX512 inline bool step(const inverse_weights& w, __m512i v, __mmask16 lanes, __m512i& result)
{
    const __m512i a = avx512_pairs_of_01(v, w.pairs_01);
    const __m512i b = avx512_pairs_of_2(v, w.pairs_2);
    __m512i q[3];
    const __mmask16 multiples = avx512_quotients(a, b, w.w01, w.w2, w.offset, lanes, q);
    // Boundaries are rare: look at the samples, as the signed values the
    // weights meet, only when a numerator is a multiple of 10000.
    if (multiples != 0
        && (multiples
            & avx512_inexact_pixels(_mm512_sub_epi16(a, w.offset_01), w.inexact_01, _mm512_sub_epi16(b, w.offset_2),
                                    w.inexact_2))
               != 0)
        return false;
    // Storing clamps: below 0 gives 0, above 255 gives 255, as the quotient
    // never wraps there.
    result = avx512_pack16(q[0], q[1], q[2], w.interleave);
    return true;
}

}  // namespace

LUMA_AVX512 void lumamerge_row_avx512(const lumamerge_setup& s, const std::uint8_t* ycc, std::uint8_t* out,
                                      std::size_t width)
{
    const integer_matrix& m = s.m;
    const double* const d = s.d;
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

    std::size_t i = 0;
    __m512i t;
    for (; i + avx512_step_pixels <= width; i += avx512_step_pixels) {
        if (step(w, avx512_load_step(ycc + 3 * i, width - i), 0xffff, t))
            avx512_store_step(out + 3 * i, t);
        else
            lumamerge_pixels_reference(ycc + 3 * i, out + 3 * i, avx512_step_pixels, d);
    }
    const std::size_t rest = width - i;
    if (rest == 0)
        return;
    const __mmask64 bytes = avx512_pixel_bytes(rest);
    if (step(w, _mm512_maskz_loadu_epi8(bytes, ycc + 3 * i), avx512_pixel_lanes(rest), t))
        _mm512_mask_storeu_epi8(out + 3 * i, bytes, t);
    else
        lumamerge_pixels_reference(ycc + 3 * i, out + 3 * i, rest, d);
}

}  // namespace luma
