// Both chroma decimators sixteen pixels at a time with SSE2, which every
// x86-64 machine has.
//
// A row is taken in blocks of 48 bytes (16 pixels, whole pairs and runs of
// four) from its start: each output byte is either its own input byte or the
// chroma byte 3, 6 or 9 bytes before it, so a block is its three vectors
// blended with themselves shifted by those distances.
#include "forward/forward_kernels.h"

#include <emmintrin.h>

namespace {

constexpr std::size_t block = 48;

struct byte_mask {
    alignas(16) unsigned char at[block];
};

// The bytes of a block that take the byte `distance` before them: in 4:2:2
// the chroma of each odd pixel (3 before); in 4:1:1 the chroma of pixel k of
// a run of four (3k before).
constexpr byte_mask takes_from(int group, int distance)
{
    byte_mask m{};
    for (int j = 0; j < static_cast<int>(block); ++j) {
        const int pixel = j / 3 % group;
        const bool chroma = j % 3 != 0;
        m.at[j] = chroma && pixel != 0 && 3 * pixel == distance ? 0xff : 0;
    }
    return m;
}

constexpr byte_mask pair_3 = takes_from(2, 3);
constexpr byte_mask run_3 = takes_from(4, 3);
constexpr byte_mask run_6 = takes_from(4, 6);
constexpr byte_mask run_9 = takes_from(4, 9);

__m128i mask_part(const byte_mask& m, int k)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(m.at + 16 * k));
}

// Bytes [o - d, o + 16 - d) from the vectors at o - 16 and o.
template <int d>
__m128i back(__m128i before, __m128i here)
{
    return _mm_or_si128(_mm_slli_si128(here, d), _mm_srli_si128(before, 16 - d));
}

__m128i blend(__m128i keep, __m128i take, __m128i mask)
{
    return _mm_or_si128(_mm_andnot_si128(mask, keep), _mm_and_si128(mask, take));
}

}  // namespace

void coldown_422_rows_sse2(std::uint8_t* ycc, std::size_t width, std::size_t rows)
{
    const std::size_t row = 3 * width;
    for (std::size_t y = 0; y < rows; ++y) {
        std::uint8_t* const start = ycc + y * row;
        // The vector before the row is never taken from (a pair's left pixel
        // is in the row), so zeros stand in for it.
        __m128i before = _mm_setzero_si128();
        std::size_t o = 0;
        for (; o + block <= row; o += block)
            for (int k = 0; k < 3; ++k) {
                __m128i* const at = reinterpret_cast<__m128i*>(start + o + 16 * static_cast<std::size_t>(k));
                const __m128i here = _mm_loadu_si128(at);
                _mm_storeu_si128(at, blend(here, back<3>(before, here), mask_part(pair_3, k)));
                before = here;  // left pixels' chroma is never changed
            }
        for (std::size_t p = o + 3; p < row; p += 6) {
            start[p + 1] = start[p - 2];
            start[p + 2] = start[p - 1];
        }
    }
}

void coldown_411_rows_sse2(std::uint8_t* ycc, std::size_t width, std::size_t rows)
{
    const std::size_t row = 3 * width;
    for (std::size_t y = 0; y < rows; ++y) {
        std::uint8_t* const start = ycc + y * row;
        __m128i before = _mm_setzero_si128();
        std::size_t o = 0;
        for (; o + block <= row; o += block)
            for (int k = 0; k < 3; ++k) {
                __m128i* const at = reinterpret_cast<__m128i*>(start + o + 16 * static_cast<std::size_t>(k));
                const __m128i here = _mm_loadu_si128(at);
                __m128i out = blend(here, back<3>(before, here), mask_part(run_3, k));
                out = blend(out, back<6>(before, here), mask_part(run_6, k));
                out = blend(out, back<9>(before, here), mask_part(run_9, k));
                _mm_storeu_si128(at, out);
                before = here;  // first pixels' chroma is never changed
            }
        for (std::size_t first = o; first < row; first += 12)
            for (std::size_t p = first + 3; p < first + 12 && p < row; p += 3) {
                start[p + 1] = start[first + 1];
                start[p + 2] = start[first + 2];
            }
    }
}
