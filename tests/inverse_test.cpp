// SPDX-License-Identifier: MIT
// The inverse colour transform and the pixel listing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "inverse/inverse.h"
#include "inverse/inverse_kernels.h"
#include "tests/support/streams.h"

// The core's names, unqualified.
using namespace luma;

namespace {

// Runs the YCbCr to RGB transform on small rasters and the pixel listing on RGB bytes, and
// compares the results with literals or with text built by snprintf. The transform tests share a
// helper that spreads the nine inverse weights into the call. The listing tests share another that
// supplies the scratch buffer and collects the written text in a string.
raster inverse(const std::vector<std::uint8_t>& ycc, int width, int height)
{
    const double* m = inverse_matrix;
    return lumamerge(ycc.data(), width, height, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
}

TEST(Lumamerge, MapsKnownSamplesIncludingRoundingBoundariesAndClamping)
{
    // Fractions are dropped and results are held to 0..255. The sample 124,86,182 is what the
    // forward transform gives for 200,100,50, and it comes back as 199,99,49, so a round trip may
    // lose one per channel.
    const struct {
        int y, cb, cr;
        int r, g, b;
    } cases[] = {
        {0, 128, 128, 0, 0, 0},      {255, 128, 128, 255, 255, 255}, {16, 128, 128, 16, 16, 16},
        {255, 255, 255, 255, 120, 255}, {0, 0, 0, 0, 135, 0},        {128, 0, 255, 255, 81, 0},
        {124, 86, 182, 199, 99, 49},
        // Decimal weights make one sum an integer here (red 86, blue 1, red
        // 1); the double evaluation lands just below, below, and on it.
        {128, 179, 98, 85, 131, 218}, {63, 93, 155, 100, 55, 0},      {71, 213, 78, 1, 77, 221},
    };
    for (const auto& c : cases) {
        const raster out = inverse({static_cast<std::uint8_t>(c.y), static_cast<std::uint8_t>(c.cb),
                                    static_cast<std::uint8_t>(c.cr)},
                                   1, 1);
        const std::string row = "case (" + std::to_string(c.y) + "," + std::to_string(c.cb) + ","
                                + std::to_string(c.cr) + "): ";
        EXPECT_EQ(out[0], c.r) << row << "R";
        EXPECT_EQ(out[1], c.g) << row << "G";
        EXPECT_EQ(out[2], c.b) << row << "B";
    }
}

TEST(Lumamerge, GreysComeBackExactlyAndTheInputIsUntouched)
{
    std::vector<std::uint8_t> in;
    // Chroma 128 is the neutral value, so only Y contributes and R, G and B must all equal v.
    for (int v = 0; v < 256; ++v)
        in.insert(in.end(), {static_cast<std::uint8_t>(v), 128, 128});
    const std::vector<std::uint8_t> copy = in;
    const raster out = inverse(in, 256, 1);
    for (std::size_t v = 0; v < 256; ++v)
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_EQ(out[3 * v + c], v) << "grey " << v << " sample " << c;
    EXPECT_EQ(in, copy);
    // The buffer holds real data here, so the exception is due to the negative height alone.
    EXPECT_THROW(inverse(in, 1, -1), std::invalid_argument);
}

std::string listing_of(const std::vector<std::uint8_t>& rgb, int width, int height)
{
    // Scratch space for the listing's text. It has to live until the write has finished.
    std::vector<char> buffer(pixel_listing_buffer_bytes);
    return output_of([&](ppm_output& out) { write_pixel_listing(out, rgb.data(), width, height, buffer.data()); });
}

TEST(PixelListing, OneLinePerPixelInRasterOrder)
{
    EXPECT_EQ(listing_of({0, 0, 0, 255, 255, 255, 7, 80, 100}, 3, 1), "0 0 0\n255 255 255\n7 80 100\n");
    // Two rows of one pixel give the same form as two pixels in a row: nothing marks a row end.
    EXPECT_EQ(listing_of({1, 2, 3, 4, 5, 6}, 1, 2), "1 2 3\n4 5 6\n");
    EXPECT_EQ(listing_of({}, 0, 4), "");
}

TEST(PixelListing, LongListingsCrossBlockBoundariesIntact)
{
    // About 6 MB of text, so the listing is written as several blocks.
    std::vector<std::uint8_t> rgb(3 * 1000 * 500);
    // Takes bits 13 to 20 of the product, which mixes values of one, two and three digits. Line
    // lengths vary, so block ends fall at differing places within a line.
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    std::string want;
    // The longest line, 255 255 255 with its newline, is 12 characters, or 13 with the terminator.
    char line[16];
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        const int n = std::snprintf(line, sizeof line, "%d %d %d\n", rgb[i], rgb[i + 1], rgb[i + 2]);
        want.append(line, static_cast<std::size_t>(n));
    }
    // Comparing inside EXPECT_TRUE keeps a failure from printing both texts, which are megabytes
    // long.
    EXPECT_TRUE(listing_of(rgb, 1000, 500) == want);
}

}  // namespace
