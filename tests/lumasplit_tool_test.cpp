// SPDX-License-Identifier: MIT
// The lumasplit program as a whole: command line, output bytes, exit status,
// and what it does when input or output fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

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

// Every value converts; one that is not 1, 2 or 3, or that holds more than
// its number, says on standard error how it was taken.
TEST(LumasplitTool, SamplingModeFromTheValueAfterFreq)
{
    const std::string other = "lumasplit: warning: -freq ";
    const std::string full = " is not 1, 2 or 3; full chroma (4:4:4)\n";
    const struct {
        std::vector<std::string> args;
        std::string raster;
        std::string err;
    } cases[] = {
        {{"-freq", "1"}, full_chroma, ""},
        {{"-freq", "2"}, pairs_chroma, ""},
        {{"-freq", "3"}, quads_chroma, ""},
        {{"-freq", "+2"}, pairs_chroma, ""},
        {{"-freq", " 3"}, quads_chroma, ""},
        {{"-freq", "02"}, pairs_chroma, ""},
        {{"-freq", "2 "}, pairs_chroma, ""},
        {{"-freq", "7"}, full_chroma, other + "7" + full},
        {{"-freq", "0"}, full_chroma, other + "0" + full},
        {{"-freq", "-2"}, full_chroma, other + "-2" + full},
        {{"-freq", "4"}, full_chroma, other + "4" + full},
        {{"-freq", "422"}, full_chroma, other + "422" + full},
        {{"-freq", "4:2:2"}, full_chroma, other + "4:2:2" + full},
        {{"-freq", "x2"}, full_chroma, other + "x2" + full},
        {{"-freq", ""}, full_chroma, other + "\"\"" + full},
        {{"-freq", "4294967298"}, full_chroma, other + "4294967298" + full},  // does not wrap to 2
        {{"-freq", "0x2"}, full_chroma, other + "0x2" + full},                // base 10 only
        {{"-freq", "010"}, full_chroma, other + "010" + full},                // not octal 8, decimal 10
        {{"-freq", "2x"}, pairs_chroma, other + "2x reads as 2 (4:2:2); the rest, \"x\", was ignored\n"},
        {{"-freq", "3:1"}, quads_chroma, other + "3:1 reads as 3 (4:1:1); the rest, \":1\", was ignored\n"},
        {{"-freq", "1 2"}, full_chroma, other + "1 2 reads as 1 (4:4:4); the rest, \" 2\", was ignored\n"},
        {{"-freq", "3", "ignored", "-h"}, quads_chroma, ""},
        {{"other"}, full_chroma, "lumasplit: warning: other is not an option (-freq F chooses the sampling); full chroma (4:4:4)\n"},
        {{"2", "-h"}, full_chroma, "lumasplit: warning: 2 is not an option (-freq F chooses the sampling); full chroma (4:4:4)\n"},
    };
    for (const auto& c : cases) {
        const tool_result r = lumasplit(c.args, four_colours);
        const std::string name = c.args[0] + (c.args.size() > 1 ? " '" + c.args[1] + "'" : "");
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.err, c.err) << name;
        EXPECT_TRUE(r.out == p6_image(4, 1, c.raster)) << name;
    }
    // Warnings are written only once the image is known to be there, so a
    // failure stays one line; and they come before the header's.
    const tool_result bad = lumasplit({"-freq", "4"}, "P6\n4 1\n255\nshort");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "lumasplit: input ends after 5 of the 12 raster bytes of a 4x1 image\n");
    const tool_result both = lumasplit({"-freq", "2x"}, "P6\n4 1\n65535\n" + four_colours.substr(p6_image(4, 1, "").size()));
    EXPECT_EQ(both.status, 0);
    EXPECT_EQ(both.err, other + "2x reads as 2 (4:2:2); the rest, \"x\", was ignored\n"
                            "lumasplit: warning: maxval 65535 is not 255; each sample is read as one byte\n");
    EXPECT_TRUE(both.out == p6_image(4, 1, pairs_chroma));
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

// A row longer than a block (64 Ki pixels, or 2 MiB into a pipe) is
// converted in pieces that start on a run boundary; it must share chroma as
// the whole row does. Rows are independent and no run crosses a multiple of
// 40000 columns, so each row is its pieces of 40000 pixels converted as
// images of their own, narrower than any block (the last, of 20003, ends in
// a short run).
TEST(LumasplitTool, RowsLongerThanABlockShareChromaAsWholeRows)
{
    const std::size_t width = 700003;
    const std::size_t piece = 40000;
    const std::size_t height = 2;
    std::string raster(3 * width * height, '\0');
    for (std::size_t i = 0; i < raster.size(); ++i)
        raster[i] = static_cast<char>(i * 2654435761u >> 13);
    const std::string image = p6_image(static_cast<int>(width), static_cast<int>(height), raster);
    for (const char* mode : {"2", "3"}) {
        std::vector<std::string> rows(height);
        for (std::size_t from = 0; from < width; from += piece) {
            const std::size_t columns = std::min(piece, width - from);
            std::string part;
            for (std::size_t y = 0; y < height; ++y)
                part += raster.substr(3 * (y * width + from), 3 * columns);
            const std::string header = p6_image(static_cast<int>(columns), static_cast<int>(height), "");
            const std::string out = lumasplit({"-freq", mode}, header + part).out;
            ASSERT_EQ(out.size(), header.size() + part.size()) << "mode " << mode;
            for (std::size_t y = 0; y < height; ++y)
                rows[y] += out.substr(header.size() + 3 * y * columns, 3 * columns);
        }
        const std::string want = p6_image(static_cast<int>(width), static_cast<int>(height), rows[0] + rows[1]);
        for (const tool_output output : {tool_output::capture, tool_output::pipe}) {
            const tool_result r = run_tool(LUMASPLIT_PATH, {"-freq", mode}, image, output);
            EXPECT_EQ(r.status, 0) << "mode " << mode;
            EXPECT_TRUE(r.out == want) << "mode " << mode << (output == tool_output::pipe ? " into a pipe" : " into a file");
        }
    }
}

// --version answers on standard output; a first argument that looks like an
// option, or any argument but the value of -freq that names a path (the
// input given without "<", or the file list of a loop read as names), is
// refused in one line that shows the right form, before standard input is
// looked at. An argument that names nothing stays ignored.
TEST(LumasplitTool, VersionAndMistakenArguments)
{
    const std::string file = std::string(::testing::TempDir()) + "photo-" + std::to_string(getpid()) + ".ppm";
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const std::string usage = "; usage: lumasplit -freq F < in.ppm > out.ppm\n";
    const std::string named = "lumasplit: " + file + " is not an option" + usage;
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {{"--version"}, 0, "lumasplit " LUMA_PROJECT_VERSION "\n", ""},
        {{"--version", "-freq", "2"}, 0, "lumasplit " LUMA_PROJECT_VERSION "\n", ""},
        {{"--frq", "2"}, 1, "", "lumasplit: unknown option --frq" + usage},
        {{"-frequency", "2"}, 1, "", "lumasplit: unknown option -frequency" + usage},
        {{"-F", "2"}, 1, "", "lumasplit: unknown option -F" + usage},
        {{"-"}, 1, "", "lumasplit: unknown option -" + usage},
        {{file}, 1, "", named},
        {{"/"}, 1, "", "lumasplit: / is not an option" + usage},  // any existing path, a folder too
        {{"-freq", "2", file}, 1, "", named},
        {{"-freq", "2", "nothing-here", file}, 1, "", named},
        {{"-freq", "2", file, "/"}, 1, "", named},  // the first one named
        {{"2", file}, 1, "", named},
    };
    for (const auto& c : cases)
        for (const tool_input input : {tool_input::file, tool_input::terminal}) {
            tool_setup setup;
            setup.input = input;
            const tool_result r = run_tool(LUMASPLIT_PATH, c.args, four_colours, setup);
            const std::string where = c.args.back() + (input == tool_input::file ? " from a file" : " from a terminal");
            EXPECT_EQ(r.status, c.status) << where;
            EXPECT_EQ(r.out, c.out) << where;
            EXPECT_EQ(r.err, c.err) << where;
        }
    // The value of -freq is no path argument.
    const tool_result value = lumasplit({"-freq", "/", "nothing-here"}, four_colours);
    EXPECT_EQ(value.status, 0);
    EXPECT_EQ(value.err, "lumasplit: warning: -freq / is not 1, 2 or 3; full chroma (4:4:4)\n");
    EXPECT_TRUE(value.out == p6_image(4, 1, full_chroma));
    std::remove(file.c_str());
}

// --help is asked for: a plain-text help on standard output and status 0,
// whatever follows it. Like --version, it fails with status 1 when its
// output cannot be written.
TEST(LumasplitTool, HelpOnStandardOutput)
{
    for (const auto& args : {std::vector<std::string>{"--help"}, {"--help", "-freq", "2"}}) {
        const tool_result r = lumasplit(args, four_colours);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("usage: lumasplit -freq F < in.ppm > out.ppm\n", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("See man lumasplit."), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Shift_JIS"), std::string::npos) << r.out;
        for (const char c : r.out)
            EXPECT_TRUE(c == '\n' || (c >= ' ' && c <= '~')) << "not plain text: " << static_cast<int>(c);
    }
    tool_setup full;
    full.output = tool_output::dev_full;
    tool_setup failing_close;
    failing_close.faults = "close_eio";
    const struct {
        tool_setup setup;
        const char* message;
    } failures[] = {
        {full, "lumasplit: cannot write output: No space left on device\n"},
        {failing_close, "lumasplit: cannot write output: Input/output error\n"},
    };
    for (const auto& f : failures)
        for (const char* option : {"--help", "--version"}) {
            if (!f.setup.faults.empty() && tool_wrapped())
                continue;  // the preloaded faults would apply to the wrapper
            const tool_result r = run_tool(LUMASPLIT_PATH, {option}, "", f.setup);
            EXPECT_EQ(r.status, 1) << option;
            EXPECT_EQ(r.err, f.message) << option;
        }
}

// Typed without "<", a command would wait for input from the keyboard.
TEST(LumasplitTool, ATerminalOnStandardInputIsRefused)
{
    tool_setup setup;
    setup.input = tool_input::terminal;
    const tool_result r = run_tool(LUMASPLIT_PATH, {"-freq", "2"}, "", setup);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "lumasplit: standard input is a terminal; expected an RGB PPM image, e.g. lumasplit -freq 1 < in.ppm > out.ppm\n");
    EXPECT_EQ(r.out, "");
    // A failure is one line: the warning kept for a conversion is not written.
    const tool_result warned = run_tool(LUMASPLIT_PATH, {"-freq", "4"}, "", setup);
    EXPECT_EQ(warned.status, 1);
    EXPECT_EQ(warned.err, r.err);
    // The usage text needs no input.
    const tool_result help = run_tool(LUMASPLIT_PATH, {"-h"}, "", setup);
    EXPECT_EQ(help.status, 1);
    EXPECT_TRUE(help.err == usage_bytes);
}

// The usage text stays Shift_JIS byte for byte; on a terminal, where it
// may show garbled, a plain line after it points to --help.
TEST(LumasplitTool, UsageOnATerminalPointsToHelp)
{
    tool_setup setup;
    setup.error_terminal = true;
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-h"}, {"-freq"}}) {
        const tool_result r = run_tool(LUMASPLIT_PATH, args, four_colours, setup);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err == usage_bytes + "lumasplit: the lines above are Shift_JIS; lumasplit --help shows the help in plain text\n")
            << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Warnings reach a terminal as they reach a file.
    const tool_result warned = run_tool(LUMASPLIT_PATH, {"-freq", "4"}, four_colours, setup);
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.err, "lumasplit: warning: -freq 4 is not 1, 2 or 3; full chroma (4:4:4)\n");
}

}  // namespace
