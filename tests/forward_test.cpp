// SPDX-License-Identifier: MIT
// The forward colour transform and the two chroma decimators.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "forward/forward.h"
#include "forward/forward_kernels.h"
#include "tests/support/guarded_buffer.h"

// The core's names, unqualified.
using namespace luma;

namespace {

// One triple, read as R, G, B or as Y, Cb, Cr depending on which field of a case holds it. The
// members are ints, so failure labels print them as numbers, and they must be narrowed to bytes
// before they go into a raster.
struct pixel {
    int a, b, c;
};

// Spreads the nine entries of forward_matrix into the separate arguments lumasplit takes. Only a
// bare pointer is passed on, so rgb must hold 3 * width * height bytes; the sizes go through
// unchecked, which lets the tests below send bad ones.
raster forward(const std::vector<std::uint8_t>& rgb, int width, int height)
{
    const double* m = forward_matrix;
    return lumasplit(rgb.data(), width, height, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
}

TEST(Lumasplit, MapsKnownColoursIncludingRoundingBoundaries)
{
    const struct {
        pixel rgb;
        pixel ycc;
    } cases[] = {
        {{0, 0, 0}, {0, 128, 128}},       {{255, 255, 255}, {255, 128, 128}},
        {{128, 128, 128}, {128, 128, 128}}, {{255, 0, 0}, {76, 84, 255}},
        {{0, 255, 0}, {150, 43, 21}},     {{0, 0, 255}, {29, 255, 107}},
        {{255, 255, 0}, {226, 0, 148}},   {{0, 255, 255}, {179, 171, 0}},
        {{200, 100, 50}, {124, 86, 182}},
        // Rounding boundaries: exact arithmetic gives Y 109 and Cr 46 for the
        // first and last; an FMA gives Y 45 for 12,67,26, and adding 128
        // before the products gives Cb 59 for 88,162,1.
        {{153, 68, 203}, {108, 181, 159}}, {{12, 67, 26}, {46, 116, 103}},
        {{88, 162, 1}, {121, 60, 104}},    {{34, 192, 229}, {149, 173, 45}},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> in{static_cast<std::uint8_t>(c.rgb.a), static_cast<std::uint8_t>(c.rgb.b),
                                           static_cast<std::uint8_t>(c.rgb.c)};
        const raster out = forward(in, 1, 1);
        const std::string row = "case (" + std::to_string(c.rgb.a) + "," + std::to_string(c.rgb.b) + ","
                                + std::to_string(c.rgb.c) + "): ";
        EXPECT_EQ(out[0], c.ycc.a) << row << "Y";
        EXPECT_EQ(out[1], c.ycc.b) << row << "Cb";
        EXPECT_EQ(out[2], c.ycc.c) << row << "Cr";
    }
}

TEST(Lumasplit, GreysStayGreyAndTheInputIsUntouched)
{
    std::vector<std::uint8_t> in;
    // Each of the 256 byte values once, as 256 pixels, which is exactly the 16 x 16 image
    // converted below.
    for (int v = 0; v < 256; ++v)
        in.insert(in.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v)});
    const std::vector<std::uint8_t> copy = in;
    const raster out = forward(in, 16, 16);
    for (std::size_t v = 0; v < 256; ++v) {
        EXPECT_EQ(out[3 * v], v) << "grey " << v;
        EXPECT_EQ(out[3 * v + 1], 128) << "grey " << v;
        EXPECT_EQ(out[3 * v + 2], 128) << "grey " << v;
    }
    EXPECT_EQ(in, copy);
}

// The vector holds no bytes, so each call has to settle its answer from the sizes alone. An empty
// image still yields a non-null raster.
TEST(Lumasplit, EmptyAndNegativeSizes)
{
    const std::vector<std::uint8_t> none;
    EXPECT_NE(forward(none, 0, 5), nullptr);
    EXPECT_NE(forward(none, 5, 0), nullptr);
    EXPECT_THROW(forward(none, -1, 5), std::invalid_argument);
    EXPECT_THROW(coldown_422(none.data(), 5, -1), std::invalid_argument);
    // Both sizes are negative, so their product is a positive 5: a check on the product alone
    // would let this through.
    EXPECT_THROW(coldown_411(none.data(), -5, -1), std::invalid_argument);
    // Three bytes for each of about 2^62 pixels is more than a signed 64-bit size can hold.
    EXPECT_THROW(coldown_422(none.data(), 2147483647, 2147483647), std::length_error);
}

// A raster whose every sample is distinct (mod 256), so a copy from the wrong
// place shows.
std::vector<std::uint8_t> distinct_raster(int width, int height)
{
    std::vector<std::uint8_t> r(3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // 7 is odd, so the values repeat only after 256 bytes; the largest raster used here, 9 x 3,
    // has 81.
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return r;
}

// Every pixel keeps its Y and takes its chroma from the first column of its
// group of `group` columns within the same row.
void expect_decimated(const std::vector<std::uint8_t>& in, const std::uint8_t* out, int width, int height, int group)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t p = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
            // Steps back to the group's first column. With width 5 and group 4, the pixel at x =
            // 3, y = 1 has p = 24 and src = 24 - 9 = 15, the start of row 1; at x = 4 the
            // remainder is 0 and the pixel keeps its own chroma.
            const std::size_t src = p - 3 * static_cast<std::size_t>(x % group);
            const std::string where = std::to_string(width) + "x" + std::to_string(height) + " at (" + std::to_string(x)
                                      + "," + std::to_string(y) + ")";
            // A failed ASSERT returns from this helper only; the calling test goes on to its next
            // size.
            ASSERT_EQ(out[p], in[p]) << where << ": Y";
            ASSERT_EQ(out[p + 1], in[src + 1]) << where << ": Cb";
            ASSERT_EQ(out[p + 2], in[src + 2]) << where << ": Cr";
        }
}

TEST(Coldown, EveryRowIsDecimatedOnItsOwnAtEveryWidth)
{
    // Widths up to 9 cover every remainder for groups of 2 and 4, so rows ending in a partial
    // group are included. With a zero size there is nothing to compare, and only the calls
    // themselves are exercised.
    for (int width = 0; width <= 9; ++width)
        for (int height = 0; height <= 3; ++height) {
            const std::vector<std::uint8_t> in = distinct_raster(width, height);
            const std::vector<std::uint8_t> copy = in;
            const raster pairs = coldown_422(in.data(), width, height);
            expect_decimated(in, pairs.get(), width, height, 2);
            const raster quads = coldown_411(in.data(), width, height);
            expect_decimated(in, quads.get(), width, height, 4);
            EXPECT_EQ(in, copy) << "input changed";
        }
}

// The stage itself, where coldown_422 and coldown_411 cannot take it: into
// a buffer that ends against an unmapped page, and in place.
TEST(Coldown, RowsEndAtAPageAndMayBeDecimatedInPlace)
{
    for (int width = 1; width <= 9; ++width)
        for (int height = 1; height <= 3; ++height)
            for (int group : {2, 4}) {
                // Stays unmodified as the expectation for both runs, since the second one
                // overwrites src.
                const std::vector<std::uint8_t> in = distinct_raster(width, height);
                const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
                // Sized to the exact byte count, with no slack after the last row.
                guarded_buffer src(in.size()), dst(in.size());
                std::memcpy(src.data(), in.data(), in.size());
                coldown_rows(kernel_chosen(), src.data(), dst.data(), w, h, static_cast<std::size_t>(group));
                expect_decimated(in, dst.data(), width, height, group);
                // This must follow the separate-buffer run, which needs src in its original state.
                // Working in place is possible because a group's first column keeps its own
                // chroma, so it is still there for the columns after it.
                coldown_rows(kernel_chosen(), src.data(), src.data(), w, h, static_cast<std::size_t>(group));
                expect_decimated(in, src.data(), width, height, group);
            }
}

TEST(Coldown, ChromaPatternsOfOneRow)
{
    // Chroma pairs A..F as (10k, 10k+1); luma 1..6.
    std::vector<std::uint8_t> in;
    // Pixel k is (k + 1, 10k, 10k + 1); k = 2 gives 3, 20, 21.
    for (int k = 0; k < 6; ++k)
        for (int sample : {k + 1, 10 * k, 10 * k + 1})
            in.push_back(static_cast<std::uint8_t>(sample));
    const std::vector<std::uint8_t> row5(in.begin(), in.begin() + 15);
    // Five columns leave the last one without a partner, so it keeps its own chroma, 40 and 41,
    // while column 3 takes 20 and 21 from column 2.
    const raster pairs = coldown_422(row5.data(), 5, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(pairs.get(), pairs.get() + 15),
              (std::vector<std::uint8_t>{1, 0, 1, 2, 0, 1, 3, 20, 21, 4, 20, 21, 5, 40, 41}));
    // Six columns make one full group and a partial one: columns 0 to 3 share 0 and 1, columns 4
    // and 5 share 40 and 41.
    const raster quads = coldown_411(in.data(), 6, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(quads.get(), quads.get() + 18),
              (std::vector<std::uint8_t>{1, 0, 1, 2, 0, 1, 3, 0, 1, 4, 0, 1, 5, 40, 41, 6, 40, 41}));
}

}  // namespace
