// SPDX-License-Identifier: MIT
// Both programs against the bad-input catalogue: every row is either accepted
// with exact output or rejected cleanly, and never crashes, hangs or lets
// memory grow past what the input holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bad_input_catalogue.h"
#include "tests/support/bytes.h"
#include "tests/support/run_tool.h"

#if defined(__SANITIZE_ADDRESS__)
#define LUMA_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMA_UNDER_ASAN 1
#endif
#endif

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
    for (const catalogue_row& row : bad_input_catalogue()) {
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

// Memory that cannot be had is a clean error, whether the raster read from
// the input or the transform's result is the one that does not fit. Neither
// the sanitizers nor valgrind run under an address-space limit.
TEST(BadInput, FailedAllocationIsACleanError)
{
#ifdef LUMA_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
    if (tool_wrapped())
        GTEST_SKIP() << "the wrapper needs more address space than the limit";
    // A 48 MiB raster fits once in 80 MiB of address space, not twice, and
    // not at all in 40 MiB. A claim beyond the bytes is a short input.
    const std::size_t mib = std::size_t{1} << 20;
    const std::string big = p6_image(4096, 4096, std::string(3 * 4096 * 4096, '\x80'));
    const struct {
        const char* name;
        std::string input;
        std::size_t limit;
        std::string error;
    } cases[] = {
        {"a claim beyond the bytes", "P6\n16384 21846\n255\n0123456789", 80 * mib,
         "input ends after 10 of the 1073774592 raster bytes of a 16384x21846 image"},
        {"the input raster", big, 40 * mib, "out of memory for a 4096x4096 image (50331648 bytes)"},
        {"the transform's result", big, 80 * mib, "out of memory"},
    };
    for (const auto& c : cases)
        for (const program& p : {program{"lumasplit", LUMASPLIT_PATH, {"-freq", "2"}}, program{"lumamerge", LUMAMERGE_PATH, {}}}) {
            tool_setup setup;
            setup.address_space = c.limit;
            const tool_result r = run_tool(p.path, p.args, c.input, setup);
            EXPECT_EQ(r.status, 1) << c.name << " (" << p.name << ")";
            EXPECT_EQ(r.err, std::string(p.name) + ": " + c.error + "\n") << c.name << " (" << p.name << ")";
            EXPECT_EQ(r.out.size(), 0u) << c.name << " (" << p.name << ")";
        }
}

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

TEST(BadInput, UnreadableInputIsReportedAsSuchByLumamerge)
{
    const std::string prog = LUMAMERGE_PATH;
    const tool_result dir = run_shell("exec '" + prog + "' < /", "");
    EXPECT_EQ(dir.status, 1);
    EXPECT_EQ(dir.err, "lumamerge: cannot read input: Is a directory\n");
    const tool_result closed = run_shell("exec '" + prog + "' <&-", "");
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err, "lumamerge: cannot read input: Bad file descriptor\n");
    EXPECT_EQ(closed.out, "");
}

}  // namespace
