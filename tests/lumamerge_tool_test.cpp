// SPDX-License-Identifier: MIT
// The lumamerge program as a whole: image, listing, exit status and failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/bytes.h"
#include "tests/support/run_tool.h"

namespace {

// With both chroma samples at the neutral 128, red, green and blue all equal Y, so Y 0 gives black
// and Y 255 gives white.
const std::string black_white = p6_image(2, 1, sample_bytes({0, 128, 128, 255, 128, 128}));
// The listing follows the last raster byte directly, one text line per pixel.
const std::string black_white_out = p6_image(2, 1, sample_bytes({0, 0, 0, 255, 255, 255})) + "0 0 0\n255 255 255\n";

TEST(LumamergeTool, WritesTheImageThenTheListingAndIgnoresArguments)
{
    // Unlike in lumasplit, -h and -freq have no meaning here. Arguments are ignored only while
    // none of them names an existing path.
    const std::vector<std::string> calls[] = {{}, {"-h"}, {"-freq", "2"}, {"anything", "at", "all"}};
    for (const auto& args : calls) {
        const tool_result r = run_tool(LUMAMERGE_PATH, args, black_white);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // Comparing inside EXPECT_TRUE keeps raw image bytes out of a failure message.
        EXPECT_TRUE(r.out == black_white_out) << args.size() << " arguments";
    }
}

// --help and --version mean what they mean for lumasplit, and read no
// input; any argument that names a path is the input given without "<".
TEST(LumamergeTool, HelpVersionAndFileNamesGivenAsArguments)
{
    // The process id keeps test runs going on at the same time from sharing the file. It stays
    // empty, since its existence alone gets it refused.
    const std::string file = std::string(::testing::TempDir()) + "merge-" + std::to_string(getpid()) + ".ppm";
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const std::string named = "lumamerge: " + file + " is not an option; usage: lumamerge < in.ppm > out.ppm\n";
    // The first argument that names an existing path is the one reported: "nothing-here" and "-h"
    // are passed over, and "/" after the file goes unmentioned. A leading --version or --help wins
    // over a path behind it.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"--version"}, 0, ""},
        {{"--version", file}, 0, ""},
        {{"--help"}, 0, ""},
        {{"--help", "-x"}, 0, ""},
        {{file}, 1, named},
        {{"/"}, 1, "lumamerge: / is not an option; usage: lumamerge < in.ppm > out.ppm\n"},
        {{"nothing-here", file}, 1, named},
        {{"-h", "nothing-here", file, "/"}, 1, named},
    };
    for (const auto& c : cases)
        for (const tool_input input : {tool_input::file, tool_input::terminal}) {
            // A terminal as input has its own error, so getting the same result from both inputs
            // shows that the arguments are settled first.
            tool_setup setup;
            setup.input = input;
            const tool_result r = run_tool(LUMAMERGE_PATH, c.args, black_white, setup);
            const std::string where = c.args.back() + (input == tool_input::file ? " from a file" : " from a terminal");
            EXPECT_EQ(r.status, c.status) << where;
            EXPECT_EQ(r.err, c.err) << where;
            if (c.args[0] == "--version")
                EXPECT_EQ(r.out, "lumamerge " LUMA_PROJECT_VERSION "\n") << where;
            else if (c.args[0] == "--help") {
                // Searching backwards from position 0 can match only at the start, so this is a
                // prefix test.
                EXPECT_EQ(r.out.rfind("usage: lumamerge < in.ppm > out.ppm\n", 0), 0u) << r.out;
                EXPECT_NE(r.out.find("See man lumamerge."), std::string::npos) << r.out;
            } else
                EXPECT_EQ(r.out, "") << where;
        }
    std::remove(file.c_str());
#ifndef _WIN32  // no /dev/full there
    // /dev/full opens normally but fails writes with ENOSPC, so even these short texts must have
    // their write result checked.
    tool_setup full;
    full.output = tool_output::dev_full;
    for (const char* option : {"--help", "--version"}) {
        const tool_result r = run_tool(LUMAMERGE_PATH, {option}, "", full);
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_EQ(r.err, "lumamerge: cannot write output: No space left on device\n") << option;
    }
#endif
}

// The header warnings, written as lumasplit writes them, before the image.
TEST(LumamergeTool, WarnsAboutAHeaderTakenOtherwiseThanItReads)
{
    const std::string raster = sample_bytes({0, 128, 128, 255, 128, 128});
    // The six raster bytes are two pixels at three bytes each, although P5 would mean one sample a
    // pixel and maxval 65535 two bytes a sample. The output header is still P6 with 255.
    const tool_result r = run_tool(LUMAMERGE_PATH, {}, "P5\n2 1\n65535\n" + raster);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "lumamerge: warning: input is a binary PGM (P5) greyscale image; it is read as a binary PPM (P6) image, "
                     "three bytes a pixel\n"
                     "lumamerge: warning: maxval 65535 is not 255; each sample is read as one byte\n");
    EXPECT_TRUE(r.out == black_white_out);
}

TEST(LumamergeTool, ClampsAndListsEachPixel)
{
    // The first pixel truncates: red is 124 + 1.402 * (182 - 128) = 199.7, listed as 199. The
    // others clamp: red 433 becomes 255, and blue 128 - 1.772 * 128 = -98.8 becomes 0. The header
    // comment and "tail" must not reach the output.
    const tool_result r = run_tool(LUMAMERGE_PATH, {}, "P6\n# from lumasplit\n3 1\n255\n"
                                                       + sample_bytes({124, 86, 182, 255, 255, 255, 128, 0, 255}) + "tail");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == p6_image(3, 1, sample_bytes({199, 99, 49, 255, 120, 255, 255, 81, 0}))
                             + "199 99 49\n255 120 255\n255 81 0\n");
}

TEST(LumamergeTool, EmptyImageGivesTheHeaderAlone)
{
    // A zero in either dimension leaves no pixels and so no listing lines, yet the other dimension
    // is kept in the header.
    EXPECT_EQ(run_tool(LUMAMERGE_PATH, {}, p6_image(0, 5, "")).out, "P6\n0 5\n255\n");
    EXPECT_EQ(run_tool(LUMAMERGE_PATH, {}, p6_image(5, 0, "")).out, "P6\n5 0\n255\n");
}

TEST(LumamergeTool, ATerminalOnStandardInputIsRefused)
{
    tool_setup setup;
    setup.input = tool_input::terminal;
    // Since -h is ignored here, it still leads to reading input and meets the same refusal.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-h"}}) {
        const tool_result r = run_tool(LUMAMERGE_PATH, args, "", setup);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "lumamerge: standard input is a terminal; expected a Y/Cb/Cr PPM image, e.g. lumamerge < in.ppm > out.ppm\n");
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
