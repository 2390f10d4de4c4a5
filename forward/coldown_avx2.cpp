// SPDX-License-Identifier: MIT
// Chroma decimation sixteen pixels at a time with byte shuffles (AVX2 unit,
// 16-byte vectors), one body for runs of 2 and of 4.
//
// A row is taken in blocks of 48 bytes (16 pixels, whole runs) from its
// start. Every output byte is its own input byte or a run's first chroma
// byte at most 9 bytes before it, so each 16-byte vector is two shuffles:
// one of itself, one of the window that reaches back into the vector before.
#include "forward/forward_kernels.h"

#include <immintrin.h>

namespace {

struct control {
    alignas(16) signed char at[16];
};

// For vector k of a block and runs of `group` pixels: where each output byte
// comes from, in the vector itself (`own`) or in the window that starts
// 3 * (group - 1) bytes before it (not `own`); -128 clears.
constexpr control sources(int group, int k, bool own)
{
    const int reach = 3 * (group - 1);
    control s{};
    for (int j = 0; j < 16; ++j) {
        const int at = 16 * k + j;
        const int pixel = at / 3 % group;
        const bool taken = at % 3 != 0 && pixel != 0;
        const int from = (taken ? at - 3 * pixel : at) - 16 * k;  // relative to the vector
        s.at[j] = -128;
        if (own && from >= 0)
            s.at[j] = static_cast<signed char>(from);
        if (!own && from < 0)
            s.at[j] = static_cast<signed char>(from + reach);
    }
    return s;
}

template <int group>
struct controls {
    static constexpr control own[3] = {sources(group, 0, true), sources(group, 1, true), sources(group, 2, true)};
    static constexpr control back[3] = {sources(group, 0, false), sources(group, 1, false), sources(group, 2, false)};
};

__m128i load(const std::uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__m128i vector(const control& s)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(s.at));
}

template <int group>
void decimate(const std::uint8_t* in, std::uint8_t* out, std::size_t width, std::size_t rows)
{
    constexpr int reach = 3 * (group - 1);
    const std::size_t row = 3 * width;
    for (std::size_t y = 0; y < rows; ++y) {
        const std::uint8_t* const src = in + y * row;
        std::uint8_t* const dst = out + y * row;
        // The window of a row's first vector never reaches before it (a
        // run's first pixel is in the row), so zeros stand in for that.
        __m128i before = _mm_setzero_si128();
        std::size_t o = 0;
        for (; o + 48 <= row; o += 48)
            for (int k = 0; k < 3; ++k) {
                const std::size_t at = o + 16 * static_cast<std::size_t>(k);
                const __m128i here = load(src + at);
                const __m128i window = _mm_alignr_epi8(here, before, 16 - reach);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at),
                                 _mm_or_si128(_mm_shuffle_epi8(here, vector(controls<group>::own[k])),
                                              _mm_shuffle_epi8(window, vector(controls<group>::back[k]))));
                before = here;
            }
        // The rest of the row starts a run.
        coldown_rows_reference(src + o, dst + o, width - o / 3, 1, group);
    }
}

}  // namespace

void coldown_rows_avx2(const std::uint8_t* in, std::uint8_t* out, std::size_t width, std::size_t rows,
                       std::size_t group)
{
    if (group == 2)
        decimate<2>(in, out, width, rows);
    else if (group == 4)
        decimate<4>(in, out, width, rows);
    else
        coldown_rows_reference(in, out, width, rows, group);
}
