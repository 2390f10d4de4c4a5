// The lumasplit program as a whole: command line, output bytes, exit status,
// and what it does when input or output fail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/run_tool.h"

namespace {

const std::string usage_bytes =
    "Usage: lumasplit -freq F  < in.ppm > out.ppm\n"
    "                    F: 1 \x81\x45\x81\x45\x81\x45" "4:4:4 \x8F\x6F\x97\xCD\n"
    "                    F: 2 \x81\x45\x81\x45\x81\x45" "4:2:2 \x8F\x6F\x97\xCD\n"
    "                    F: 3 \x81\x45\x81\x45\x81\x45" "4:1:1 \x8F\x6F\x97\xCD\n";

// Red, green, blue and 200,100,50: their Y/Cb/Cr are 76,84,255 150,43,21
// 29,255,107 and 124,86,182, so the chroma pairs A, B, C, D are distinct.
const std::string four_colours = p6_image(4, 1, sample_bytes({255, 0, 0, 0, 255, 0, 0, 0, 255, 200, 100, 50}));
const std::string full_chroma = sample_bytes({76, 84, 255, 150, 43, 21, 29, 255, 107, 124, 86, 182});
const std::string pairs_chroma = sample_bytes({76, 84, 255, 150, 84, 255, 29, 255, 107, 124, 255, 107});
const std::string quads_chroma = sample_bytes({76, 84, 255, 150, 84, 255, 29, 84, 255, 124, 84, 255});

tool_result lumasplit(const std::vector<std::string>& args, const std::string& input)
{
    return run_tool(LUMASPLIT_PATH, args, input);
}

TEST(LumasplitTool, UsageForNoArgumentsOrHelpFirst)
{
    const std::vector<std::string> calls[] = {{}, {"-h"}, {"-h", "-freq", "2"}, {"-freq"}};
    for (const auto& args : calls) {
        const tool_result r = lumasplit(args, four_colours);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err == usage_bytes) << "usage text differs for " << args.size() << " arguments";
        EXPECT_EQ(r.out, "");
    }
    const std::string line2 = usage_bytes.substr(usage_bytes.find('\n') + 1);
    EXPECT_EQ(line2.find('\n'), 41u) << "a Shift_JIS usage line is 42 bytes with its newline";
}

TEST(LumasplitTool, SamplingModeFromTheValueAfterFreq)
{
    const struct {
        std::vector<std::string> args;
        std::string raster;
    } cases[] = {
        {{"-freq", "1"}, full_chroma},  {{"-freq", "2"}, pairs_chroma}, {{"-freq", "3"}, quads_chroma},
        {{"-freq", "7"}, full_chroma},  {{"-freq", "0"}, full_chroma},  {{"-freq", "-2"}, full_chroma},
        {{"-freq", "2x"}, pairs_chroma}, {{"-freq", "x2"}, full_chroma}, {{"-freq", " 3"}, quads_chroma},
        {{"-freq", "+2"}, pairs_chroma}, {{"-freq", ""}, full_chroma},
        {{"-freq", "4294967298"}, full_chroma},  // does not wrap to 2
        {{"-freq", "3", "ignored", "-h"}, quads_chroma},
        {{"other"}, full_chroma},        {{"other", "-h"}, full_chroma},
    };
    for (const auto& c : cases) {
        const tool_result r = lumasplit(c.args, four_colours);
        const std::string name = c.args[0] + (c.args.size() > 1 ? " '" + c.args[1] + "'" : "");
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.err, "") << name;
        EXPECT_TRUE(r.out == p6_image(4, 1, c.raster)) << name;
    }
}

TEST(LumasplitTool, WhiteStaysWhiteInEveryMode)
{
    const std::string white = p6_image(2, 2, std::string(12, '\xff'));
    const std::string want = p6_image(2, 2, sample_bytes({255, 128, 128, 255, 128, 128, 255, 128, 128, 255, 128, 128}));
    for (const char* mode : {"1", "2", "3"}) {
        const tool_result r = lumasplit({"-freq", mode}, "P6\n# white\n2 2\n255\n" + std::string(12, '\xff'));
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.out == want) << "mode " << mode;
    }
    EXPECT_EQ(lumasplit({"-freq", "2"}, p6_image(0, 3, "")).out, "P6\n0 3\n255\n");
}

TEST(LumasplitTool, BadInputIsOneLineOnStderrStatusOneAndNoOutput)
{
    const struct {
        const char* name;
        std::string input;
        std::string err;
    } cases[] = {
        {"empty", "", "lumasplit: input is empty\n"},
        {"end in comments", "P6\n# only comments\n", "lumasplit: input ends inside the image header\n"},
        {"bad size", "P6\n4x2\n255\n", "lumasplit: image size line does not begin with two integers (width height)\n"},
        {"negative", "P6\n4 -2\n255\n", "lumasplit: image height -2 is negative\n"},
        {"wrapping size", "P6\n4294967300 1\n255\n" + std::string(12, 'x'),
         "lumasplit: image width is out of range (at most 2147483647)\n"},
        {"short raster", p6_image(4, 1, std::string(11, 'x')),
         "lumasplit: input ends after 11 of the 12 raster bytes of a 4x1 image\n"},
        {"huge claim", p6_image(30000, 30000, "0123456789"),
         "lumasplit: input ends after 10 of the 2700000000 raster bytes of a 30000x30000 image\n"},
        {"unaddressable claim", p6_image(2147483647, 2147483647, "0123456789"),
         "lumasplit: image of 2147483647x2147483647 pixels is too large to address\n"},
    };
    for (const auto& c : cases) {
        const tool_result r = lumasplit({"-freq", "2"}, c.input);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
    }
}

TEST(LumasplitTool, FailedOutputIsReported)
{
    const tool_result full = run_tool(LUMASPLIT_PATH, {"-freq", "1"}, four_colours, tool_output::dev_full);
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "lumasplit: cannot write output: No space left on device\n");
    const tool_result closed = run_tool(LUMASPLIT_PATH, {"-freq", "1"}, four_colours, tool_output::closed);
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err, "lumasplit: cannot write output: Bad file descriptor\n");
}

}  // namespace

namespace {

TEST(LumasplitTool, UnreadableInputIsReportedAsSuch)
{
    const std::string prog = LUMASPLIT_PATH;
    const tool_result dir = run_shell("exec '" + prog + "' -freq 1 < /", "");
    EXPECT_EQ(dir.status, 1);
    EXPECT_EQ(dir.err, "lumasplit: cannot read input: Is a directory\n");
    const tool_result closed = run_shell("exec '" + prog + "' -freq 1 <&-", "");
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err, "lumasplit: cannot read input: Bad file descriptor\n");
    EXPECT_EQ(closed.out, "");
}

}  // namespace
