// The lumamerge program as a whole: image, listing, exit status and failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/run_tool.h"

namespace {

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
    const tool_result r = run_tool(LUMAMERGE_PATH, {}, "P6\n# from lumasplit\n3 1\n255\n"
                                                       + sample_bytes({124, 86, 182, 255, 255, 255, 128, 0, 255}) + "tail");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == p6_image(3, 1, sample_bytes({199, 99, 49, 255, 120, 255, 255, 81, 0}))
                             + "199 99 49\n255 120 255\n255 81 0\n");
}

TEST(LumamergeTool, EmptyImageGivesTheHeaderAlone)
{
    EXPECT_EQ(run_tool(LUMAMERGE_PATH, {}, p6_image(0, 5, "")).out, "P6\n0 5\n255\n");
    EXPECT_EQ(run_tool(LUMAMERGE_PATH, {}, p6_image(5, 0, "")).out, "P6\n5 0\n255\n");
}

TEST(LumamergeTool, FailuresAreOneLineOnStderrStatusOneAndNoOutput)
{
    const struct {
        const char* name;
        std::string input;
        std::string err;
    } cases[] = {
        {"empty", "", "lumamerge: input is empty\n"},
        {"no maxval", "P6\n2 1\n", "lumamerge: input ends inside the image header\n"},
        {"short raster", p6_image(2, 1, "12345"), "lumamerge: input ends after 5 of the 6 raster bytes of a 2x1 image\n"},
        {"negative width", "P6\n-4 -2\n255\n", "lumamerge: image width -4 is negative\n"},
    };
    for (const auto& c : cases) {
        const tool_result r = run_tool(LUMAMERGE_PATH, {}, c.input);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
    }
}

TEST(LumamergeTool, FailedOutputIsReported)
{
    // Large enough that the listing itself overflows the stdio buffer.
    const std::string grey = p6_image(300, 300, std::string(3 * 300 * 300, '\x80'));
    for (const std::string& input : {black_white, grey}) {
        const tool_result full = run_tool(LUMAMERGE_PATH, {}, input, tool_output::dev_full);
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(full.err, "lumamerge: cannot write output: No space left on device\n");
        const tool_result closed = run_tool(LUMAMERGE_PATH, {}, input, tool_output::closed);
        EXPECT_EQ(closed.status, 1);
        EXPECT_EQ(closed.err, "lumamerge: cannot write output: Bad file descriptor\n");
    }
}

}  // namespace
