// SPDX-License-Identifier: MIT
// Both programs when standard output fails part way: a pipe whose reader
// leaves early, and a file that may not grow. Output on /dev/full or closed
// is covered with each program's own tests.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/run_tool.h"

namespace {

struct program {
    const char* name;
    const char* path;
    std::vector<std::string> args;
};

const program programs[] = {{"lumasplit", LUMASPLIT_PATH, {"-freq", "2"}}, {"lumamerge", LUMAMERGE_PATH, {}}};

// Grey 128 comes out of both transforms unchanged. 512 x 512 writes far more
// than a pipe buffer holds, so a reader that leaves early is always noticed.
const std::string large = p6_image(512, 512, std::string(3 * 512 * 512, '\x80'));
// lumamerge's image fits under the file size limit, its listing does not.
const std::string listing_crosses = p6_image(30, 30, std::string(3 * 30 * 30, '\x80'));

tool_setup output(tool_output o)
{
    tool_setup s;
    s.output = o;
    return s;
}

// A regular file that may not grow past 4096 bytes, with SIGXFSZ ignored:
// the write that crosses the limit falls short.
tool_setup file_size_limited()
{
    tool_setup s;
    s.file_size = 4096;
    s.ignore_sigxfsz = true;
    return s;
}

TEST(OutputFault, ReaderLeavingEarlyKillsWithSigpipeByDefault)
{
    for (const program& p : programs) {
        const tool_result r = run_tool(p.path, p.args, large, tool_output::pipe_closed_early);
        EXPECT_EQ(r.status, 128 + SIGPIPE) << p.name;
        EXPECT_EQ(r.err, "") << p.name;
        EXPECT_EQ(r.out, "P6\n512 512") << p.name;
    }
}

TEST(OutputFault, WriteFailingInsideTheListingIsReported)
{
    const tool_result r = run_tool(LUMAMERGE_PATH, {}, listing_crosses, file_size_limited());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "lumamerge: cannot write output: File too large\n");
}

TEST(OutputFault, FailedWritesAreReportedOnceWithStatusOne)
{
    const struct {
        const char* name;
        tool_setup setup;
        std::string input;
        std::string error;
    } cases[] = {
        {"pipe closed early, SIGPIPE ignored", output(tool_output::pipe_closed_early_sigpipe_ignored), large, "Broken pipe"},
        {"file size limit in the raster", file_size_limited(), large, "File too large"},
        {"/dev/full in the raster", output(tool_output::dev_full), large, "No space left on device"},
        {"closed, large image", output(tool_output::closed), large, "Bad file descriptor"},
    };
    for (const auto& c : cases)
        for (const program& p : programs) {
            const tool_result r = run_tool(p.path, p.args, c.input, c.setup);
            EXPECT_EQ(r.status, 1) << c.name << " (" << p.name << ")";
            EXPECT_EQ(r.err, std::string(p.name) + ": cannot write output: " + c.error + "\n")
                << c.name << " (" << p.name << ")";
        }
}

}  // namespace
