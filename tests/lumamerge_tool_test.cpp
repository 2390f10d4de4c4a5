// SPDX-License-Identifier: MIT
// The lumamerge program as a whole: image, listing, exit status and failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/run_tool.h"

namespace {

// Each test runs the whole program and checks its output bytes: a P6 image followed directly by
// one text line per pixel. With Cb and Cr at the neutral 128, Y alone sets the colour, so 0 gives
// black and 255 white.
const std::string black_white = p6_image(2, 1, sample_bytes({0, 128, 128, 255, 128, 128}));
const std::string black_white_out = p6_image(2, 1, sample_bytes({0, 0, 0, 255, 255, 255})) + "0 0 0\n255 255 255\n";

TEST(LumamergeTool, WritesTheImageThenTheListingAndIgnoresArguments)
{
    const std::vector<std::string> calls[] = {{}, {"-h"}, {"-freq", "2"}, {"anything", "at", "all"}};
    for (const auto& args : calls) {
        const tool_result r = run_tool(LUMAMERGE_PATH, args, black_white);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(r.out == black_white_out) << args.size() << " arguments";
    }
}

TEST(LumamergeTool, ClampsAndListsEachPixel)
{
    // The header's comment line and the bytes after the raster must leave no trace in the output.
    // Fractions are dropped and both ends clamp: 124,86,182 has red 124 + 1.402 * 54 = 199.7,
    // written 199; 128,0,255 has red near 306, written 255, and blue near -99, written 0.
    const tool_result r = run_tool(LUMAMERGE_PATH, {}, "P6\n# from lumasplit\n3 1\n255\n"
                                                       + sample_bytes({124, 86, 182, 255, 255, 255, 128, 0, 255}) + "tail");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == p6_image(3, 1, sample_bytes({199, 99, 49, 255, 120, 255, 255, 81, 0}))
                             + "199 99 49\n255 120 255\n255 81 0\n");
}

TEST(LumamergeTool, EmptyImageGivesTheHeaderAlone)
{
    // A zero in either dimension leaves no pixels to list, yet the header keeps both numbers.
    EXPECT_EQ(run_tool(LUMAMERGE_PATH, {}, p6_image(0, 5, "")).out, "P6\n0 5\n255\n");
    EXPECT_EQ(run_tool(LUMAMERGE_PATH, {}, p6_image(5, 0, "")).out, "P6\n5 0\n255\n");
}

TEST(LumamergeTool, ATerminalOnStandardInputIsRefused)
{
    tool_setup setup;
    setup.input = tool_input::terminal;
    // Even -h gets the refusal, since arguments do not matter here either.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-h"}}) {
        const tool_result r = run_tool(LUMAMERGE_PATH, args, "", setup);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "lumamerge: standard input is a terminal; expected a Y/Cb/Cr PPM image, e.g. lumamerge < in.ppm > out.ppm\n");
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
