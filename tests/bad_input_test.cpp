// SPDX-License-Identifier: MIT
// Both programs against the bad-input catalogue, the header cases of
// tests/header_cases.txt: every row is either accepted
// with exact output or rejected cleanly, and never crashes, hangs or lets
// memory grow past what the input holds.
#include <gtest/gtest.h>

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
                EXPECT_EQ(r.status, 0) << where;
                EXPECT_EQ(r.err, "") << where;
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

// Read from a file, a tool leaves the file offset just after the raster, so
// the next reader of the same descriptor gets the rest of the stream whole.
TEST(BadInput, ImagesAfterTheFirstAreLeftForTheNextReader)
{
    const std::string first = p6_image(100, 100, std::string(3 * 100 * 100, '\x80'));
    const std::string rest = p6_image(2, 1, std::string(6, '\x10')) + "and more";
    for (const std::string& prog : {std::string(LUMASPLIT_PATH) + "' -freq 3", std::string(LUMAMERGE_PATH) + "'"}) {
        const tool_result r = run_shell("'" + prog + " > /dev/null && cat", first + rest);
        EXPECT_EQ(r.status, 0) << prog;
        EXPECT_TRUE(r.out == rest) << prog;
    }
}

}  // namespace
