// SPDX-License-Identifier: MIT
// Both programs against the bad-input catalogue, the header cases of
// tests/header_cases.txt: every row is either accepted
// with exact output or rejected cleanly, and never crashes, hangs or lets
// memory grow past what the input holds.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "tests/support/header_cases.h"
#include "tests/support/bytes.h"
#include "tests/support/run_tool.h"


namespace {

struct program {
    const char* name;
    const char* path;
    std::vector<std::string> args;
};

std::string listing_of(const std::string& rgb)
{
    std::string s;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        s += std::to_string(static_cast<unsigned char>(rgb[i])) + " "
             + std::to_string(static_cast<unsigned char>(rgb[i + 1])) + " "
             + std::to_string(static_cast<unsigned char>(rgb[i + 2])) + "\n";
    return s;
}

// Decimation changes nothing when every pixel carries the same chroma.
bool chroma_uniform(const std::string& ycc)
{
    for (std::size_t i = 3; i + 2 < ycc.size(); i += 3)
        if (ycc[i + 1] != ycc[1] || ycc[i + 2] != ycc[2])
            return false;
    return true;
}

// A generous bound that still catches a raster allocated and touched at its
// claimed size: the baseline of a process (larger under the sanitizers) plus
// a few times the input.
long rss_limit_kib(const std::string& input)
{
    return 64 * 1024 + static_cast<long>(4 * input.size() / 1024);
}

// The whole catalogue runs once for each program, as two tests, so that slow
// runs (under valgrind) can be spread over two processes.
class Catalogue : public ::testing::TestWithParam<const char*> {};

TEST_P(Catalogue, EveryRowIsAcceptedExactlyOrRejectedCleanly)
{
    const std::string name = GetParam();
    const bool merge = name == "lumamerge";
    for (const header_case& row : read_header_cases(LUMA_HEADER_CASES)) {
        // Every mode where decimation cannot change the output; under a
        // wrapper such as valgrind, which makes each run slow, the one that
        // runs the most code.
        const bool decimation_neutral = row.error.empty() ? chroma_uniform(row.split_raster) : true;
        std::vector<std::vector<std::string>> calls = {{"-freq", "1"}, {"-freq", "2"}, {"-freq", "3"}};
        if (merge)
            calls = {{}};
        else if (!decimation_neutral)
            calls = {{"-freq", "1"}};
        else if (tool_wrapped())
            calls = {{"-freq", "3"}};
        for (const std::vector<std::string>& args : calls) {
            const std::string where = row.name + " (" + name + (args.empty() ? "" : " " + args[1]) + ")";
            const tool_result r = run_tool(merge ? LUMAMERGE_PATH : LUMASPLIT_PATH, args, row.input);
            ASSERT_FALSE(r.timed_out) << where;
            EXPECT_LT(r.status, 128) << where << ": killed by signal " << r.status - 128;
            if (!tool_wrapped()) {
                EXPECT_LT(r.peak_rss_kib, rss_limit_kib(row.input)) << where;
            }
            if (row.error.empty()) {
                const std::string want = merge ? p6_image(row.width, row.height, row.merge_raster) + listing_of(row.merge_raster)
                                               : p6_image(row.width, row.height, row.split_raster);
                std::string warnings;
                for (const std::string& w : row.warnings)
                    warnings += name + ": warning: " + w + "\n";
                EXPECT_EQ(r.status, 0) << where;
                EXPECT_EQ(r.err, warnings) << where;
                EXPECT_TRUE(r.out == want) << where << ": output differs";
            } else {
                EXPECT_EQ(r.status, 1) << where;
                EXPECT_EQ(r.err, name + ": " + row.error + "\n") << where;
                EXPECT_EQ(r.out.size(), 0u) << where;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, Catalogue, ::testing::Values("lumasplit", "lumamerge"),
                         [](const ::testing::TestParamInfo<const char*>& param) { return std::string(param.param); });

// A tool takes exactly its image from standard input: from a file it leaves
// the offset just after the raster, and from a pipe it reads neither the
// header nor the raster past their last byte, so each next reader of the
// same descriptor gets the next image. Images smaller and larger than a pipe
// holds (64 KiB), and larger than any first read (2 MiB), in both places.
TEST(BadInput, ImagesAfterTheFirstAreLeftForTheNextReader)
{
    // Greys: v, v, v is v, 128, 128 in Y/Cb/Cr, and back.
    const auto grey = [](int width, int height, int seed, bool ycc) {
        std::string raster;
        for (int i = 0; i < width * height; ++i) {
            const char v = static_cast<char>((i + seed) * 7 % 251);
            raster += std::string{v, ycc ? '\x80' : v, ycc ? '\x80' : v};
        }
        return p6_image(width, height, raster);
    };
    const struct {
        int width, height;
    } sizes[] = {{2, 1}, {700, 500}, {1000, 800}};
    const std::string tail = "and more";
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        const auto a = sizes[i];
        const auto b = sizes[(i + 1) % std::size(sizes)];
        const std::string rgb_a = grey(a.width, a.height, 0, false);
        const std::string rgb_b = grey(b.width, b.height, 3, false);
        const std::string ycc_a = grey(a.width, a.height, 0, true);
        const std::string ycc_b = grey(b.width, b.height, 3, true);
        const std::string image_b = p6_image(b.width, b.height, "");
        const struct {
            const char* name;
            std::string command;
            std::string input;
            std::string output;
        } runs[] = {
            {"lumasplit", std::string("'") + LUMASPLIT_PATH + "' -freq 2", rgb_a + rgb_b + tail, ycc_a + ycc_b + tail},
            {"lumamerge", std::string("'") + LUMAMERGE_PATH + "'", ycc_a + ycc_b + tail,
             rgb_a + listing_of(rgb_a.substr(p6_image(a.width, a.height, "").size())) + rgb_b
                 + listing_of(rgb_b.substr(image_b.size())) + tail},
        };
        for (const auto& run : runs)
            for (const tool_input from : {tool_input::file, tool_input::pipe}) {
                const std::string where = std::string(run.name) + " on "
                                          + std::to_string(a.width) + "x" + std::to_string(a.height) + " then "
                                          + std::to_string(b.width) + "x" + std::to_string(b.height)
                                          + (from == tool_input::file ? " from a file" : " from a pipe");
                const tool_result r = run_shell(run.command + " && " + run.command + " && cat", run.input, from);
                EXPECT_EQ(r.status, 0) << where << ": " << r.err;
                EXPECT_TRUE(r.out == run.output) << where << ": output differs";
            }
    }
}

// A header line has a limit (64 KiB), so that an input with no newline in
// sight ends with a message instead of being read for ever: an endless
// device, and a long comment from a pipe, which is read a byte at a time;
// a comment up to the limit still passes.
TEST(BadInput, HeaderLinesEndAtTheirLimitFromEveryInput)
{
    const std::string zeros = "input is not a PPM image (it starts with \"\\x00\\x00\\x00\\x00\")";
    const std::string too_long = "input has a header line longer than 65536 bytes";
    const std::string grey = std::string(24, '\x80');
    const std::string image = p6_image(4, 2, grey);
    for (const program& p : {program{"lumasplit", LUMASPLIT_PATH, {"-freq", "1"}}, program{"lumamerge", LUMAMERGE_PATH, {}}}) {
        const std::string merged_listing = p.name == std::string("lumamerge") ? listing_of(grey) : "";
        tool_setup from_zero;
        from_zero.input_file = "/dev/zero";
        from_zero.timeout_seconds = 30;
        const tool_result zero = run_tool(p.path, p.args, "", from_zero);
        EXPECT_FALSE(zero.timed_out) << p.name << " < /dev/zero";
        EXPECT_EQ(zero.status, 1) << p.name << " < /dev/zero";
        EXPECT_EQ(zero.err, std::string(p.name) + ": " + zeros + "\n");
        const struct {
            std::size_t comment;
            std::string error;
        } comments[] = {{60 << 10, ""}, {65536, ""}, {65537, too_long}, {20 << 20, too_long}};
        for (const auto& c : comments) {
            tool_setup piped;
            piped.input = tool_input::pipe;
            const std::string input = "P6\n#" + std::string(c.comment - 1, 'x') + "\n4 2\n255\n" + grey;
            const tool_result r = run_tool(p.path, p.args, input, piped);
            const std::string where = std::string(p.name) + ", a comment of " + std::to_string(c.comment) + " bytes from a pipe";
            EXPECT_EQ(r.status, c.error.empty() ? 0 : 1) << where;
            EXPECT_EQ(r.err, c.error.empty() ? "" : std::string(p.name) + ": " + c.error + "\n") << where;
            EXPECT_TRUE(r.out == (c.error.empty() ? image + merged_listing : "")) << where << ": output differs";
        }
    }
}

}  // namespace
