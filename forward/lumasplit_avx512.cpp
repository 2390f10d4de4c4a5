// SPDX-License-Identifier: MIT
// lumasplit's colour transform sixteen pixels at a time with AVX-512, on
// integer numerators (kernels/integer_matrix.h), with the reference evaluating
// each pixel whose numerator lands on a boundary.
// First: it includes the intrinsics (kernels/avx512_target.h says why).
#include "kernels/avx512_pixels.h"

#include "forward/forward_kernels.h"

namespace luma {
namespace {

// Chroma lanes of a group's later pixels from its first: groups of 2 or 4
// start at pixels 0, 4, 8 and 12 of a step, as steps start at multiples of
// 16 in a row, so every group lies within one 128-bit lane.
template <std::size_t group>
LUMA_AVX512 __m512i share(__m512i v)
{
    if constexpr (group == 2)
        return _mm512_shuffle_epi32(v, _MM_PERM_CCAA);  // lanes 0 0 2 2
    else if constexpr (group == 4)
        return _mm512_shuffle_epi32(v, _MM_PERM_AAAA);
    else
        return v;
}

// The constants of a row's steps.
struct forward_weights {
    __m512i w01[3], w2[3], offset[3];
    __m512i inexact_01, inexact_2, pairs_01, pairs_2, interleave;
};

// The pixels of a step at v (in the lanes `lanes`) as 48 bytes in `result`;
// returns the lanes whose pixel has a numerator on a boundary, which the
// doubles must decide.
template <std::size_t group>
LUMA_AVX512 inline __mmask16 step(const forward_weights& w, __m512i v, __mmask16 lanes, __m512i& result)
{
    const __m512i a = avx512_pairs_of_01(v, w.pairs_01);
    const __m512i b = avx512_pairs_of_2(v, w.pairs_2);
    __m512i q[3];
    const __mmask16 multiples = avx512_quotients(a, b, w.w01, w.w2, w.offset, lanes, q);
    result = avx512_pack16(q[0], share<group>(q[1]), share<group>(q[2]), w.interleave);
    // Boundaries are rare: look at the samples only when a numerator is a
    // multiple of 10000.
    if (multiples == 0)
        return 0;
    return multiples & avx512_inexact_pixels(a, w.inexact_01, b, w.inexact_2);
}

// Steps of sixteen pixels from x on, each stored, the row's last pixels as
// a shorter step, up to the first in which a pixel has a numerator on a
// boundary or the row's end; returns where it stopped: at that step, with
// its pixels on a boundary in `flagged`, one bit each, and in `samples` its
// samples, which in place the store has covered; or at the row's end, with
// `flagged` 0. No call inside: across a call the constants would leave the
// registers, and the loop would grow.
template <std::size_t group>
LUMA_AVX512 std::size_t steps_until_flagged(const lumasplit_setup& s, const std::uint8_t* src, std::uint8_t* dst,
                                            std::size_t x, std::size_t width, std::uint32_t& flagged,
                                            std::uint8_t (&samples)[3 * avx512_step_pixels])
{
    const integer_matrix& m = s.m;
    // Per output sample r: N = (off + R*k0 + G*k1) + B*k2, from the pairs
    // (R, G) and (B, 0) of each pixel; off is 128 * 10000 for chroma.
    forward_weights w;
    for (int r = 0; r < 3; ++r) {
        w.w01[r] = avx512_weights(m.k[3 * r], m.k[3 * r + 1]);
        w.w2[r] = avx512_weights(m.k[3 * r + 2], 0);
        w.offset[r] = _mm512_set1_epi32(r == 0 ? 0 : lumasplit_chroma_offset);
    }
    w.inexact_01 = avx512_weights(m.inexact[0] ? -1 : 0, m.inexact[1] ? -1 : 0);
    w.inexact_2 = avx512_weights(m.inexact[2] ? -1 : 0, 0);
    w.pairs_01 = avx512_control_vector(avx512_pairs_01);
    w.pairs_2 = avx512_control_vector(avx512_pairs_2);
    w.interleave = avx512_control_vector(avx512_interleave);

    __m512i t;
    for (; x + avx512_step_pixels <= width; x += avx512_step_pixels) {
        const __m512i v = avx512_load_step(src + 3 * x, width - x);
        const __mmask16 on_boundary = step<group>(w, v, 0xffff, t);
        avx512_store_step(dst + 3 * x, t);
        if (on_boundary != 0) {
            flagged = on_boundary;
            avx512_store_step(samples, v);
            return x;
        }
    }
    // The last pixels of the row start a group too.
    flagged = 0;
    const std::size_t rest = width - x;
    if (rest == 0)
        return x;
    const __mmask64 bytes = avx512_pixel_bytes(rest);
    const __m512i v = _mm512_maskz_loadu_epi8(bytes, src + 3 * x);
    flagged = step<group>(w, v, avx512_pixel_lanes(rest), t);
    _mm512_mask_storeu_epi8(dst + 3 * x, bytes, t);
    if (flagged != 0)
        _mm512_mask_storeu_epi8(samples, bytes, v);
    return x;
}

}  // namespace

template <std::size_t group>
LUMA_AVX512 void lumasplit_row_avx512(const lumasplit_setup& s, const std::uint8_t* src, std::uint8_t* dst,
                                      std::size_t width)
{
    std::size_t x = 0;
    for (;;) {
        std::uint32_t flagged;
        std::uint8_t samples[3 * avx512_step_pixels];
        x = steps_until_flagged<group>(s, src, dst, x, width, flagged, samples);
        if (flagged == 0)
            return;
        // The doubles decide the pixels on a boundary alone.
        const std::size_t pixels = width - x < avx512_step_pixels ? width - x : avx512_step_pixels;
        lumasplit_flagged_reference(samples, dst + 3 * x, pixels, flagged, group, s.c);
        x += pixels;
    }
}

// The instantiations carry the target too: GCC takes it from them, not from
// the template (declared without it in the header).
template LUMA_AVX512 void lumasplit_row_avx512<1>(const lumasplit_setup&, const std::uint8_t*, std::uint8_t*, std::size_t);
template LUMA_AVX512 void lumasplit_row_avx512<2>(const lumasplit_setup&, const std::uint8_t*, std::uint8_t*, std::size_t);
template LUMA_AVX512 void lumasplit_row_avx512<4>(const lumasplit_setup&, const std::uint8_t*, std::uint8_t*, std::size_t);

}  // namespace luma
