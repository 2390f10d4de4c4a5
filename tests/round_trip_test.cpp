// SPDX-License-Identifier: MIT
// Both programs in a shell pipeline: lumasplit -freq F < in | lumamerge.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/bytes.h"
#include "tests/support/run_tool.h"

namespace {

std::string pipeline(const char* mode)
{
    return std::string("'") + LUMASPLIT_PATH + "' -freq " + mode + " | '" + LUMAMERGE_PATH + "'";
}

TEST(RoundTrip, GreyImagesComeBackUnchangedInEveryMode)
{
    std::string raster, listing;
    for (int v = 0; v < 256; ++v) {
        raster += std::string(3, static_cast<char>(v));
        listing += std::to_string(v) + " " + std::to_string(v) + " " + std::to_string(v) + "\n";
    }
    for (const char* mode : {"1", "2", "3"}) {
        const tool_result r = run_shell(pipeline(mode), p6_image(16, 16, raster));
        EXPECT_EQ(r.status, 0) << "mode " << mode;
        EXPECT_TRUE(r.out == p6_image(16, 16, raster) + listing) << "mode " << mode;
    }
}

TEST(RoundTrip, ColoursComeBackAsTheTwoTransformsPredict)
{
    // 200,100,50 becomes 124,86,182 and comes back as 199,99,49. Under 4:2:2 its
    // right neighbour (luma 29 of pure blue) takes that chroma too.
    const std::string in = p6_image(2, 1, sample_bytes({200, 100, 50, 0, 0, 255}));
    const tool_result full = run_shell(pipeline("1"), in);
    EXPECT_EQ(full.status, 0);
    EXPECT_TRUE(full.out == p6_image(2, 1, sample_bytes({199, 99, 49, 0, 0, 254})) + "199 99 49\n0 0 254\n");
    // Y 29 with Cb' -42, Cr' 54: R = 29 - 0.042 + 75.6918, G = 29 + 14.4354 - 38.5668, B < 0.
    const tool_result pairs = run_shell(pipeline("2"), in);
    EXPECT_EQ(pairs.status, 0);
    EXPECT_TRUE(pairs.out == p6_image(2, 1, sample_bytes({199, 99, 49, 104, 4, 0})) + "199 99 49\n104 4 0\n");
}

}  // namespace
