// Both chroma decimators sixteen pixels at a time with byte shuffles (an AVX2
// unit, though only 16-byte vectors are needed).
//
// A row is taken in blocks of 48 bytes (16 pixels, whole pairs and runs of
// four) from its start. Every output byte is its own byte or a group's first
// chroma byte at most 9 bytes before it, so each 16-byte vector is two
// shuffles: one of itself, one of the window that reaches back into the
// vector before. This unit alone is compiled for AVX2, so it uses nothing
// inline from a header that another unit might share.
#include "forward/forward_kernels.h"

#include <immintrin.h>

namespace {

struct shuffle {
    alignas(16) signed char at[16];
};

// For vector k of a block and a group of `group` pixels: where each output
// byte comes from, either in the vector itself (`own`) or in the window
// starting `reach` bytes before it (not `own`); -128 clears.
constexpr shuffle sources(int group, int k, bool own)
{
    const int reach = 3 * (group - 1);
    shuffle s{};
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

constexpr shuffle pair_own[3] = {sources(2, 0, true), sources(2, 1, true), sources(2, 2, true)};
constexpr shuffle pair_back[3] = {sources(2, 0, false), sources(2, 1, false), sources(2, 2, false)};
constexpr shuffle run_own[3] = {sources(4, 0, true), sources(4, 1, true), sources(4, 2, true)};
constexpr shuffle run_back[3] = {sources(4, 0, false), sources(4, 1, false), sources(4, 2, false)};

__m128i control(const shuffle& s)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(s.at));
}

// The whole blocks of one row; returns the bytes done.
template <int group>
std::size_t blocks(std::uint8_t* start, std::size_t row, const shuffle (&own)[3], const shuffle (&back)[3])
{
    constexpr int reach = 3 * (group - 1);
    // The window of the first vector of a row never reaches before it (a
    // group's first pixel is in the row), so zeros stand in for that.
    __m128i before = _mm_setzero_si128();
    std::size_t o = 0;
    for (; o + 48 <= row; o += 48)
        for (int k = 0; k < 3; ++k) {
            __m128i* const at = reinterpret_cast<__m128i*>(start + o + 16 * static_cast<std::size_t>(k));
            const __m128i here = _mm_loadu_si128(at);
            const __m128i window = _mm_alignr_epi8(here, before, 16 - reach);
            _mm_storeu_si128(at, _mm_or_si128(_mm_shuffle_epi8(here, control(own[k])),
                                              _mm_shuffle_epi8(window, control(back[k]))));
            before = here;  // a group's first chroma is never changed
        }
    return o;
}

}  // namespace

void coldown_422_rows_avx2(std::uint8_t* ycc, std::size_t width, std::size_t rows)
{
    const std::size_t row = 3 * width;
    for (std::size_t y = 0; y < rows; ++y) {
        std::uint8_t* const start = ycc + y * row;
        for (std::size_t p = blocks<2>(start, row, pair_own, pair_back) + 3; p < row; p += 6) {
            start[p + 1] = start[p - 2];
            start[p + 2] = start[p - 1];
        }
    }
}

void coldown_411_rows_avx2(std::uint8_t* ycc, std::size_t width, std::size_t rows)
{
    const std::size_t row = 3 * width;
    for (std::size_t y = 0; y < rows; ++y) {
        std::uint8_t* const start = ycc + y * row;
        for (std::size_t first = blocks<4>(start, row, run_own, run_back); first < row; first += 12)
            for (std::size_t p = first + 3; p < first + 12 && p < row; p += 3) {
                start[p + 1] = start[first + 1];
                start[p + 2] = start[first + 2];
            }
    }
}
