// SPDX-License-Identifier: MIT
// Both programs through every way in and out: a mapped file or a pipe in, a
// file or a pipe (with the raster lent page by page) out, and the system
// calls on those paths interrupted, cut short or failing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/run_tool.h"

namespace {

// 700 x 500 greys: the raster (1.05 MB) is large enough to be a mapping of
// its own, so that it can be lent to a pipe. A grey v becomes v, 128, 128
// and comes back as v, v, v, so every output byte is known in advance.
constexpr int width = 700;
constexpr int height = 500;

std::string greys(bool ycc)
{
    std::string s;
    for (int i = 0; i < width * height; ++i) {
        const char v = static_cast<char>(i * 7 % 251);
        s += std::string{v, ycc ? '\x80' : v, ycc ? '\x80' : v};
    }
    return s;
}

std::string listing_of_greys()
{
    std::string s;
    for (int i = 0; i < width * height; ++i) {
        const std::string v = std::to_string(i * 7 % 251);
        s += v + " " + v + " " + v + "\n";
    }
    return s;
}

struct program {
    const char* name;
    const char* path;
    std::vector<std::string> args;
    std::string input;
    std::string output;
};

const std::vector<program>& programs()
{
    static const std::vector<program> p = {
        {"lumasplit", LUMASPLIT_PATH, {"-freq", "3"}, p6_image(width, height, greys(false)),
         p6_image(width, height, greys(true))},
        {"lumamerge", LUMAMERGE_PATH, {}, p6_image(width, height, greys(true)),
         p6_image(width, height, greys(false)) + listing_of_greys()},
    };
    return p;
}

TEST(IoPath, EveryWayInAndOutGivesTheSameBytes)
{
    if (tool_wrapped())
        GTEST_SKIP() << "the preloaded faults would apply to the wrapper";
    const struct {
        const char* name;
        tool_input input;
        tool_output output;
        std::string faults;
    } cases[] = {
        {"file to file", tool_input::file, tool_output::capture, ""},
        {"file to pipe", tool_input::file, tool_output::pipe, ""},
        {"pipe to file", tool_input::pipe, tool_output::capture, ""},
        {"pipe to pipe", tool_input::pipe, tool_output::pipe, ""},
        {"file that cannot be mapped", tool_input::file, tool_output::capture, "refuse_map"},
        {"interrupted, short reads", tool_input::pipe, tool_output::capture, "read_eintr,read_short=1000"},
        {"interrupted, short writes", tool_input::file, tool_output::capture, "write_eintr,write_short=5000"},
        {"interrupted, short lending", tool_input::file, tool_output::pipe, "write_eintr,write_short=5000"},
    };
    for (const auto& c : cases)
        for (const program& p : programs()) {
            tool_setup setup;
            setup.input = c.input;
            setup.output = c.output;
            setup.faults = c.faults;
            const tool_result r = run_tool(p.path, p.args, p.input, setup);
            const std::string where = std::string(c.name) + " (" + p.name + ")";
            EXPECT_EQ(r.status, 0) << where;
            EXPECT_EQ(r.err, "") << where;
            EXPECT_TRUE(r.out == p.output) << where << ": output differs";
        }
}

// The size is checked before the file is mapped; a file cut after that
// check ends the same way as one that was short from the start.
TEST(IoPath, AFileThatShrinksWhileMappedIsAShortInput)
{
    if (tool_wrapped())
        GTEST_SKIP() << "the preloaded faults would apply to the wrapper";
    for (const program& p : programs()) {
        tool_setup setup;
        const std::size_t header = p6_image(width, height, "").size();
        setup.faults = "shrink_input=" + std::to_string(header + 10);
        const tool_result r = run_tool(p.path, p.args, p.input, setup);
        EXPECT_EQ(r.status, 1) << p.name;
        EXPECT_EQ(r.err, std::string(p.name) + ": input ends after 10 of the 1050000 raster bytes of a 700x500 image\n")
            << p.name;
        EXPECT_EQ(r.out, "") << p.name;
    }
}

}  // namespace
