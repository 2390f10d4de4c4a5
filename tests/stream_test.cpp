// SPDX-License-Identifier: MIT
// Both programs through every way in and out: a file read block by block or
// a pipe read whole in, a file or a pipe out; the system calls on those paths
// interrupted, cut short or failing; limits on memory and file size; and the
// peak memory of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "luma_config.h"
#include "tests/support/bytes.h"
#include "tests/support/run_tool.h"

// The sanitizers' runtimes reserve and take memory of their own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LUMA_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LUMA_UNDER_SANITIZER 1
#endif
#endif

namespace {

// 1000 x 700 greys: the raster (2.1 MB) takes several blocks, fills a block
// lent to a pipe, and is more than a pipe holds. A grey v becomes v, 128, 128
// and comes back as v, v, v, so every output byte is known in advance.
constexpr int width = 1000;
constexpr int height = 700;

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

// The largest of `sizes` that a pipe of this process may be given
// (privilege, pipe-max-size and the per-user limits all decide), or 0.
int pipe_size_allowed(std::initializer_list<int> sizes)
{
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    int allowed = 0;
    for (const int size : sizes)
        if (allowed == 0 && fcntl(fds[0], F_SETPIPE_SZ, size) >= 0)
            allowed = size;
    close(fds[0]);
    close(fds[1]);
    return allowed;
}

// The size a tool enlarges a pipe to, as doc/design.md says: 512 KiB where
// the system allows it; 0 where only "larger than the default" can be
// required.
int enlarged_pipe_size()
{
    return pipe_size_allowed({512 << 10});
}

// The size a new pipe of this process has.
int default_pipe_size()
{
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    const int size = fcntl(fds[0], F_GETPIPE_SZ);
    close(fds[0]);
    close(fds[1]);
    return size;
}

TEST(Streams, EveryWayInAndOutGivesTheSameBytes)
{
    if (tool_wrapped())
        GTEST_SKIP() << "the preloaded faults would apply to the wrapper";
    const struct {
        const char* name;
        tool_input input;
        tool_output output;
        std::string faults;
        int pipe_size = 0;  // of the pipes the tool enlarges; 0: as the system allows
    } cases[] = {
        {"file to file", tool_input::file, tool_output::capture, ""},
        {"file to pipe", tool_input::file, tool_output::pipe, ""},
        {"pipe to file", tool_input::pipe, tool_output::capture, ""},
        {"pipe to pipe", tool_input::pipe, tool_output::pipe, ""},
        {"socket to file", tool_input::socket, tool_output::capture, ""},
        {"socket to pipe", tool_input::socket, tool_output::pipe, ""},
        // A socket is no pipe: nothing is lent to it.
        {"file to socket", tool_input::file, tool_output::socket, ""},
        {"socket to socket", tool_input::socket, tool_output::socket, ""},
        {"named pipe to file", tool_input::fifo, tool_output::capture, ""},
        {"interrupted, short reads of a pipe", tool_input::pipe, tool_output::capture, "read_eintr,read_short=1000"},
        {"interrupted, short reads of a file", tool_input::file, tool_output::capture, "read_eintr,read_short=1000"},
        {"interrupted, short writes", tool_input::file, tool_output::capture, "write_eintr,write_short=5000"},
        {"interrupted, short writes into a pipe", tool_input::file, tool_output::pipe, "write_eintr,write_short=5000"},
        {"into a pipe with no fresh pages to lend", tool_input::file, tool_output::pipe, "map_fail"},
        {"no thread can be started: the first worker converts it all", tool_input::file, tool_output::pipe,
         "thread_fail"},
        // Where a pipe may not reach 512 KiB, it is made as large as it may
        // be, each step of the way down.
        {"into a pipe that may grow to 512 KiB", tool_input::file, tool_output::pipe, "pipe_max=524288", 524288},
        {"into a pipe that may grow to 256 KiB", tool_input::file, tool_output::pipe, "pipe_max=262144", 262144},
        {"into a pipe that may grow to 128 KiB", tool_input::file, tool_output::pipe, "pipe_max=200000", 131072},
        {"into a pipe that may not grow", tool_input::file, tool_output::pipe, "pipe_max=100000", 65536},
        {"from a named pipe that may not grow", tool_input::fifo, tool_output::capture, "pipe_max=100000", 65536},
    };
    for (const auto& c : cases)
        for (const program& p : programs())
            for (const char* threads : {"1", "4"}) {
            tool_setup setup;
            setup.input = c.input;
            setup.output = c.output;
            setup.faults = c.faults;
            setup.threads = threads;
            const tool_result r = run_tool(p.path, p.args, p.input, setup);
            const std::string where = std::string(c.name) + " (" + p.name + ", " + threads + " workers)";
            EXPECT_EQ(r.status, 0) << where;
            EXPECT_EQ(r.err, "") << where;
            EXPECT_TRUE(r.out == p.output) << where << ": output differs";
            // Both pipes enlarged, as ppm.h and doc/design.md say, or as
            // large as the row lets them grow; left as their maker made
            // them where the build sets no pipe sizes.
            const auto enlarged = [&](int size, const char* which) {
                if (!LUMA_HAVE_PIPE_SIZE) {
                    EXPECT_EQ(size, default_pipe_size()) << where << ": the " << which << " pipe was resized";
                } else if (const int want = c.pipe_size != 0 ? c.pipe_size : enlarged_pipe_size(); want != 0) {
                    EXPECT_EQ(size, want) << where << ": the " << which << " pipe";
                } else {
                    EXPECT_GT(size, 1 << 16) << where << ": the " << which << " pipe was not enlarged";
                }
            };
            if (c.output == tool_output::pipe)
                enlarged(r.out_pipe_size, "output");
            if (c.input == tool_input::pipe || c.input == tool_input::fifo)
                enlarged(r.in_pipe_size, "input");
        }
}

// A pipe that its maker has made larger than a tool would stays as large:
// the tool takes nothing of what it was given.
TEST(Streams, APipeAlreadyLargerIsNotShrunk)
{
    const int given = pipe_size_allowed({4 << 20, 1 << 20});
    if (given == 0)
        GTEST_SKIP() << "no pipe of this process may grow past 512 KiB";
    for (const program& p : programs()) {
        tool_setup setup;
        setup.input = tool_input::pipe;
        setup.output = tool_output::pipe;
        setup.pipe_size = given;
        const tool_result r = run_tool(p.path, p.args, p.input, setup);
        EXPECT_EQ(r.status, 0) << p.name;
        EXPECT_TRUE(r.out == p.output) << p.name << ": output differs";
        EXPECT_EQ(r.out_pipe_size, given) << p.name << ": the output pipe";
        EXPECT_EQ(r.in_pipe_size, given) << p.name << ": the input pipe";
    }
}

// The size is checked before anything is written. A file cut after that
// check (here once the first block of the raster has been read: the first
// read takes the header and 64 KiB) ends with the short-input message and
// status 1, naming the bytes that were there; what went out before stays.
TEST(Streams, AFileThatShrinksWhileReadIsAShortInput)
{
    if (tool_wrapped())
        GTEST_SKIP() << "the preloaded faults would apply to the wrapper";
    for (const program& p : programs()) {
        tool_setup setup;
        setup.threads = "1";
        const std::size_t header = p6_image(width, height, "").size();
        setup.faults = "shrink_after=65537,shrink_input=" + std::to_string(header + 600000);
        const tool_result r = run_tool(p.path, p.args, p.input, setup);
        EXPECT_EQ(r.status, 1) << p.name;
        EXPECT_EQ(r.err, std::string(p.name) + ": input ends after 600000 of the 2100000 raster bytes of a 1000x700 image\n")
            << p.name;
        EXPECT_GE(r.out.size(), header) << p.name << ": the header went out after the size check";
        EXPECT_LT(r.out.size(), header + 600000) << p.name;
        EXPECT_TRUE(p.output.compare(0, r.out.size(), r.out) == 0) << p.name << ": not what the program writes";
        // With several workers, blocks past the cut may have been read
        // before it: the input ends where the first block that found it
        // missing began, or at the cut, and everything before that went out.
        setup.threads = "4";
        const tool_result turns = run_tool(p.path, p.args, p.input, setup);
        EXPECT_EQ(turns.status, 1) << p.name;
        std::size_t given = 0;
        EXPECT_EQ(std::sscanf(turns.err.c_str(), (std::string(p.name) + ": input ends after %zu of the 2100000").c_str(), &given), 1)
            << turns.err;
        EXPECT_GE(given, 600000u) << p.name;
        EXPECT_LE(turns.out.size(), header + given) << p.name;
        EXPECT_TRUE(p.output.compare(0, turns.out.size(), turns.out) == 0) << p.name << ": not what the program writes";
        // Cut to before the raster's start once the header is read: no
        // raster byte is there, and nothing has gone out.
        setup.faults = "shrink_input=5";
        const tool_result early = run_tool(p.path, p.args, p.input, setup);
        EXPECT_EQ(early.status, 1) << p.name;
        EXPECT_EQ(early.err, std::string(p.name) + ": input ends after 0 of the 2100000 raster bytes of a 1000x700 image\n")
            << p.name;
        EXPECT_EQ(early.out, "") << p.name;
    }
}

// One row a fault; each runs for both programs on their grey image unless
// it names one program or brings an input of its own.
struct stream_fault {
    const char* name;
    tool_setup setup;
    int status;
    std::string message;  // what standard error must begin with, after "<program>: "
    // How many bytes of the program's whole output standard output holds: 0
    // unless the write itself failed, and then what went out before it.
    std::size_t out_bytes = 0;
    const char* only = nullptr;  // the one program the row is for
    std::string input = {};      // instead of the program's grey image
};

constexpr std::size_t whole = static_cast<std::size_t>(-1);
// The header and the blocks before the one that failed, however many: with
// several workers, which block meets a fault that counts bytes depends on
// the order their reads happen to come in.
constexpr std::size_t some_blocks = whole - 1;

tool_setup with(tool_input input, tool_output output, std::string faults = "")
{
    tool_setup s;
    s.input = input;
    s.output = output;
    s.faults = std::move(faults);
    return s;
}

tool_setup within(tool_setup s, int seconds)
{
    s.timeout_seconds = seconds;
    return s;
}

tool_setup limited(tool_output output, std::size_t file_size, std::size_t address_space = 0)
{
    tool_setup s = with(tool_input::file, output);
    s.file_size = file_size;
    s.address_space = address_space;
    return s;
}

tool_setup nonblocking_pipes(std::string faults = "")
{
    tool_setup s = with(tool_input::pipe, tool_output::pipe, std::move(faults));
    s.nonblocking = true;
    return s;
}

tool_setup address_space(tool_input input, std::size_t bytes)
{
    tool_setup s = with(input, tool_output::capture);
    s.address_space = bytes;
    return s;
}

// Standard output that is the input file itself (`1<>in.ppm`, opened
// without cutting it) would be written over bytes still to be read: the
// listing, a second read, would list the output. It is refused before any
// byte is written, and the file stays as it was.
TEST(Streams, OutputIntoTheInputFileItselfIsRefused)
{
    for (const program& p : programs())
        for (const char* threads : {"1", "4"}) {
            tool_setup setup = with(tool_input::file, tool_output::input_file);
            setup.threads = threads;
            const std::string where = std::string(p.name) + ", " + threads + " workers";
            const tool_result r = run_tool(p.path, p.args, p.input, setup);
            EXPECT_EQ(r.status, 1) << where;
            EXPECT_EQ(r.err, std::string(p.name) + ": standard output is the input file itself; write the output to another file\n")
                << where;
            EXPECT_TRUE(r.out == p.input) << where << ": the input file was written";
        }
}

// Where the process has huge pages turned off for itself (inherited over
// exec, as some launchers set it), fresh blocks would come in 4 KiB pages,
// which cost more to fault in than the copy saves: the output into a pipe is
// then copied, never lent. The same run with huge pages on shows that the
// run lends where the system allows it at all. A build without lending
// (LUMA_HAVE_VMSPLICE or LUMA_HAVE_HUGE_PAGES 0) copies in both.
TEST(Streams, WithHugePagesTurnedOffNothingIsLent)
{
    if (tool_wrapped())
        GTEST_SKIP() << "the preloaded faults would apply to the wrapper";
    constexpr bool lends = LUMA_HAVE_VMSPLICE && LUMA_HAVE_HUGE_PAGES;
    // 3 MiB of grey 128, which both programs keep as it is.
    const int side = 1024;
    const std::string grey = p6_image(side, side, std::string(3 * side * side, '\x80'));
    std::string listing;
    for (int i = 0; i < side * side; ++i)
        listing += "128 128 128\n";
    const struct {
        const char* name;
        const char* path;
        std::vector<std::string> args;
        std::string output;
    } runs[] = {{"lumasplit", LUMASPLIT_PATH, {"-freq", "2"}, grey}, {"lumamerge", LUMAMERGE_PATH, {}, grey + listing}};
    for (const auto& run : runs) {
        tool_setup setup = with(tool_input::file, tool_output::pipe, "vmsplice_forbid");
        const tool_result lent = run_tool(run.path, run.args, grey, setup);
        if (!lends) {
            EXPECT_EQ(lent.status, 0) << run.name;
            EXPECT_EQ(lent.err, "") << run.name << ": pages were lent by a build that lends none";
            EXPECT_TRUE(lent.out == run.output) << run.name << ": output differs";
            continue;
        }
        if (lent.err.find("fault shim: vmsplice") == std::string::npos)
            GTEST_SKIP() << "no pages are lent here even with huge pages on";
        setup.huge_pages_off = true;
        const tool_result r = run_tool(run.path, run.args, grey, setup);
        EXPECT_EQ(r.status, 0) << run.name;
        EXPECT_EQ(r.err, "") << run.name << ": pages were lent";
        EXPECT_TRUE(r.out == run.output) << run.name << ": output differs";
    }
}

// LUMA_THREADS is checked before anything is read (here a terminal, which
// would be refused next); empty is as unset.
TEST(Streams, LumaThreadsIsAWholeNumberFromOneToEight)
{
    for (const program& p : programs()) {
        for (const char* bad : {"0", "9", "-1", "+2", " 2", "2x", "x", "99999999999999999999"}) {
            tool_setup setup = with(tool_input::terminal, tool_output::capture);
            setup.threads = bad;
            const tool_result r = run_tool(p.path, p.args, "", setup);
            EXPECT_EQ(r.status, 1) << p.name << " " << bad;
            EXPECT_EQ(r.err, std::string(p.name) + ": LUMA_THREADS=" + bad + " is not a whole number from 1 to 8\n");
            EXPECT_EQ(r.out, "") << p.name << " " << bad;
        }
        for (const char* good : {"1", "8", "08"}) {
            tool_setup setup;
            setup.threads = good;
            const tool_result r = run_tool(p.path, p.args, p.input, setup);
            EXPECT_EQ(r.status, 0) << p.name << " " << good << ": " << r.err;
            EXPECT_TRUE(r.out == p.output) << p.name << " " << good;
        }
    }
}

// However many workers convert the blocks, the bytes are those of one
// worker: on shapes whose blocks end inside a row, on a row's last pixels,
// on runs of shared chroma cut short, from a file and a pipe, into a file
// and a pipe, in every mode and through lumamerge's two passes.
struct shape {
    int width;
    int height;
};

class WorkerCounts : public ::testing::TestWithParam<shape> {};

TEST_P(WorkerCounts, GiveTheBytesOfOneWorker)
{
    const shape sh = GetParam();
    const bool every_colour = sh.width == 4096 && sh.height == 4096;
    const std::size_t bytes = 3 * static_cast<std::size_t>(sh.width) * static_cast<std::size_t>(sh.height);
    std::string raster(bytes, '\0');
    if (every_colour) {
        for (std::size_t i = 0; i < bytes; ++i)
            raster[i] = static_cast<char>(i % 3 == 0 ? i / 3 >> 16 : i % 3 == 1 ? i / 3 >> 8 : i / 3);
    } else {
        std::uint32_t x = 12345;
        for (char& c : raster)
            c = static_cast<char>((x = x * 1103515245u + 12345u) >> 23);
    }
    // Under a wrapper every run is slow: fewer counts. 48 MB each way: one
    // count and one way are enough for every colour.
    const std::vector<int> counts = every_colour ? std::vector<int>{3}
                                    : tool_wrapped() ? std::vector<int>{2, 3}
                                                     : std::vector<int>{2, 3, 4, 5, 6, 7, 8};
    const struct {
        tool_input input;
        tool_output output;
    } ways[] = {{tool_input::file, tool_output::capture}, {tool_input::pipe, tool_output::pipe}};
    const std::size_t ways_here = every_colour ? 1 : std::size(ways);
    const auto same_bytes = [&](const char* path, const std::vector<std::string>& args, const std::string& input) {
        tool_setup one;
        one.threads = "1";
        const tool_result want = run_tool(path, args, input, one);
        EXPECT_EQ(want.status, 0) << want.err;
        for (std::size_t w = 0; w < ways_here; ++w)
            for (const int n : counts) {
                tool_setup setup;
                setup.input = ways[w].input;
                setup.output = ways[w].output;
                setup.threads = std::to_string(n);
                const tool_result r = run_tool(path, args, input, setup);
                const std::string where = std::string(path) + (args.empty() ? "" : " " + args[1]) + ", "
                                          + std::to_string(n) + " workers, way " + std::to_string(w);
                EXPECT_EQ(r.status, 0) << where << ": " << r.err;
                EXPECT_TRUE(r.out == want.out) << where;
            }
        return want.out;
    };
    const std::string image = p6_image(sh.width, sh.height, raster);
    same_bytes(LUMASPLIT_PATH, {"-freq", "1"}, image);
    same_bytes(LUMASPLIT_PATH, {"-freq", "3"}, image);
    // lumamerge reads lumasplit's output, decimated by pairs.
    same_bytes(LUMAMERGE_PATH, {}, same_bytes(LUMASPLIT_PATH, {"-freq", "2"}, image));
}

INSTANTIATE_TEST_SUITE_P(Shapes, WorkerCounts,
                         ::testing::Values(shape{1, 1}, shape{7, 50001},
                                           shape{700003, 1},  // a row's pieces, the last one short
                                           // rows just under, at and over a block
                                           shape{65535, 3}, shape{65536, 3}, shape{65537, 3},
                                           // 4:1:1 with widths 4k+1..4k+3
                                           shape{65541, 4}, shape{65542, 4}, shape{65543, 4},
                                           shape{4096, 4096}),  // every colour, once each
                         [](const ::testing::TestParamInfo<shape>& p) {
                             return std::to_string(p.param.width) + "x" + std::to_string(p.param.height);
                         });

TEST(Streams, EveryFaultEndsCleanlyAndSaysWhatHappened)
{
    const std::size_t header = p6_image(width, height, "").size();
    const std::size_t image = header + 3 * width * height;
    const std::size_t mib = std::size_t{1} << 20;
    const std::string claim = "P6\n30000 30000\n255\n0123456789";
    // Where size_t has 32 bits no such raster can be addressed.
    const std::string claim_short = sizeof(std::size_t) < 8
                                        ? "image of 30000x30000 pixels is too large to address"
                                        : "input ends after 10 of the 2700000000 raster bytes of a 30000x30000 image";
    // A 48 MiB raster read whole from a pipe does not fit in 40 MiB of
    // address space (from a file it needs no raster: see below). Not square,
    // so that the message shows width before height.
    const std::string big = p6_image(8192, 2048, std::string(3 * 8192 * 2048, '\x80'));
    const std::string big_short = "out of memory for a 8192x2048 image (50331648 bytes)";
    const stream_fault faults[] = {
        {"input is a directory", with(tool_input::directory, tool_output::capture), 1,
         "cannot read input: Is a directory\n"},
        {"input is closed", with(tool_input::closed, tool_output::capture), 1, "cannot read input: Bad file descriptor\n"},
        {"input is /dev/null", with(tool_input::dev_null, tool_output::capture), 1,
         "input is empty; expected a binary PPM (P6) image on standard input\n"},
        {"a read fails inside the raster", with(tool_input::pipe, tool_output::capture, "read_fail_after=" + std::to_string(header + 1000)), 1,
         "cannot read input: Input/output error\n"},
        // A failure in a later block: the blocks before it go out, it and
        // those after it never do, whichever finished first.
        {"a read of a file fails in a later block", with(tool_input::file, tool_output::capture, "read_fail_after=600000"), 1,
         "cannot read input: Input/output error\n", some_blocks},
        {"output is closed", with(tool_input::file, tool_output::closed), 1, "cannot write output: Bad file descriptor\n"},
        {"output is full", with(tool_input::file, tool_output::dev_full), 1, "cannot write output: No space left on device\n"},
        {"output file may not pass 1024 bytes", limited(tool_output::capture, 1024), 1,
         "cannot write output: File too large\n", 1024},
        {"output file limit inside the listing", limited(tool_output::capture, image + 1000), 1,
         "cannot write output: File too large\n", image + 1000, "lumamerge"},
        {"reader leaves after 10 bytes", with(tool_input::file, tool_output::pipe_closed_early), 128 + SIGPIPE, "", 10},
        {"reader leaves after 10 bytes, SIGPIPE ignored", with(tool_input::file, tool_output::pipe_closed_early_sigpipe_ignored), 1,
         "cannot write output: Broken pipe\n", 10},
        {"a write fails, nothing is written after it", with(tool_input::file, tool_output::capture, "write_fail_after=1000"), 1,
         "cannot write output: Input/output error\n", 1000},
        {"a write in a later block fails, nothing is written after it",
         with(tool_input::file, tool_output::capture, "write_fail_after=700000"), 1,
         "cannot write output: Input/output error\n", 700000},
        {"a write into a pipe fails, nothing is written after it", with(tool_input::file, tool_output::pipe, "write_fail_after=100000"), 1,
         "cannot write output: Input/output error\n", 100000},
        {"a write inside the listing fails", with(tool_input::file, tool_output::capture, "write_fail_after=" + std::to_string(image + 5000)), 1,
         "cannot write output: Input/output error\n", image + 5000, "lumamerge"},
        {"closing the output fails", with(tool_input::file, tool_output::capture, "close_eio"), 1,
         "cannot write output: Input/output error\n", whole},
        {"non-blocking input and output", nonblocking_pipes(), 0, "", whole},
        {"non-blocking, with every other poll interrupted", nonblocking_pipes("poll_eintr"), 0, "", whole},
        {"a write that returns 0 fails instead of spinning",
         with(tool_input::file, tool_output::capture, "write_short=500,write_zero_after=" + std::to_string(header + 1000)), 1,
         "cannot write output: Input/output error\n", header + 1000},
        {"pages refused at the first lending are written instead", with(tool_input::file, tool_output::pipe, "vmsplice_refuse_after=0"), 0,
         "", whole},
        {"pages refused at a later lending: the rest is written", with(tool_input::file, tool_output::pipe, "vmsplice_refuse_after=2500000"), 0,
         "", whole, "lumamerge"},
        // Lent in small pieces, so that the refusal comes inside a block
        // whatever the reader's pace: the block's rest is written from there.
        {"pages refused inside a lent block: its rest is written",
         with(tool_input::file, tool_output::pipe, "write_short=100000,vmsplice_refuse_after=500000"), 0, "", whole},
        // Waiting for anything but room in the pipe would wait for ever.
        {"a lending that must wait for room waits for it",
         within(with(tool_input::file, tool_output::pipe, "vmsplice_eagain_once"), 30), 0, "", whole},
        // A build that lends nothing never meets it.
        {"a lending that returns 0 fails instead of spinning", with(tool_input::file, tool_output::pipe, "vmsplice_zero"),
         LUMA_HAVE_VMSPLICE ? 1 : 0, LUMA_HAVE_VMSPLICE ? "cannot write output: Input/output error\n" : "",
         LUMA_HAVE_VMSPLICE ? header : whole},
        {"an interrupted close after the whole output is success", with(tool_input::file, tool_output::capture, "close_eintr"), 0,
         "", whole},
        {"a claim beyond the bytes of a file, 1 GiB of address space", address_space(tool_input::file, 1024 * mib), 1, claim_short, 0, nullptr, claim},
        {"a claim beyond the bytes of a pipe, 1 GiB of address space", address_space(tool_input::pipe, 1024 * mib), 1, claim_short, 0, nullptr, claim},
        {"the input raster from a pipe does not fit", address_space(tool_input::pipe, 40 * mib), 1, big_short, 0, nullptr, big},
        // Memory that fails once the header is known names the image, even
        // with no heap at all, where not even the exception for the failure
        // can be had; before the header is known it is only "out of memory".
        {"no memory for the buffers", with(tool_input::file, tool_output::capture, "new_fail"), 1,
         "out of memory for a 1000x700 image (2100000 bytes)\n"},
        {"no memory from the start", with(tool_input::file, tool_output::capture, "no_memory"), 1,
         "out of memory for a 1000x700 image (2100000 bytes)\n"},
        {"no memory from the start, inside the header", with(tool_input::pipe, tool_output::capture, "no_memory"), 1,
         "out of memory\n", 0, nullptr, "P6\n700"},
    };
    for (const stream_fault& f : faults)
        for (const program& p : programs())
            for (const char* threads : {"1", "4"}) {
            if (f.only != nullptr && std::string(f.only) != p.name)
                continue;
            const std::string where = std::string(f.name) + " (" + p.name + ", " + threads + " workers)";
            if (tool_wrapped() && (!f.setup.faults.empty() || f.setup.address_space != 0)) {
                std::printf("skipped under the wrapper: %s\n", where.c_str());
                continue;
            }
#ifdef LUMA_UNDER_SANITIZER
            if (f.setup.address_space != 0)
                continue;  // the sanitizers reserve more address space than any such limit
#endif
            tool_setup setup = f.setup;
            setup.threads = threads;
            const tool_result r = run_tool(p.path, p.args, f.input.empty() ? p.input : f.input, setup);
            ASSERT_FALSE(r.timed_out) << where;
            EXPECT_EQ(r.status, f.status) << where;
            if (f.message.empty())
                EXPECT_EQ(r.err, "") << where;
            else
                EXPECT_EQ(r.err.rfind(std::string(p.name) + ": " + f.message, 0), 0u) << where << ": " << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), f.message.empty() ? 0 : 1) << where << ": one line";
            if (f.out_bytes == some_blocks) {
                EXPECT_GE(r.out.size(), header) << where;
                EXPECT_LT(r.out.size(), p.output.size()) << where;
            } else {
                EXPECT_EQ(r.out.size(), f.out_bytes == whole ? p.output.size() : f.out_bytes) << where;
            }
            EXPECT_TRUE(p.output.compare(0, r.out.size(), r.out) == 0) << where << ": not what the program writes";
        }
}

// A raster from a pipe grows as it arrives, its pages moved to the larger
// mapping; where they cannot be moved they are copied, and no byte is lost.
// A build without mremap grows it in place and never asks to move it.
TEST(Streams, ARasterFromAPipeKeepsItsBytesWhereItsPagesCannotMove)
{
    if (tool_wrapped())
        GTEST_SKIP() << "the preloaded faults would apply to the wrapper";
    // 3 MiB: past the 2 MiB that a pipe's raster starts with.
    std::string raster(3 * 1024 * 1024, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : raster)
        c = static_cast<char>((x = x * 1103515245u + 12345u) >> 23);
    const std::string image = p6_image(1024, 1024, raster);
    for (const auto& [path, args] : {std::pair<const char*, std::vector<std::string>>{LUMASPLIT_PATH, {"-freq", "3"}},
                                     {LUMAMERGE_PATH, {}}}) {
        const tool_result want = run_tool(path, args, image, with(tool_input::file, tool_output::capture));
        ASSERT_EQ(want.status, 0) << path << ": " << want.err;
        const tool_result r = run_tool(path, args, image, with(tool_input::pipe, tool_output::capture, "mremap_fail"));
        EXPECT_EQ(r.status, 0) << path << ": " << r.err;
        EXPECT_EQ(r.err, LUMA_HAVE_MREMAP ? "fault shim: mremap refused\n" : "") << path;
        EXPECT_TRUE(r.out == want.out) << path << ": output differs";
    }
}

#if LUMA_HAVE_PACKET_INPUT
// From an input whose reads take whole packets (a read shorter than the
// packet drops its rest), the bytes are those from a file: the image in one
// packet, the header in packets of its own or cut across them, and a raster
// past the 2 MiB that a raster read whole starts with, its packets not
// aligned to it.
TEST(Streams, PacketInputGivesTheBytesOfAFile)
{
    const auto random_image = [](int w, int h) {
        std::string raster(3 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h), '\0');
        std::uint32_t x = 88172645u;
        for (char& c : raster)
            c = static_cast<char>((x = x * 1103515245u + 12345u) >> 23);
        return p6_image(w, h, raster);
    };
    // 3253 bytes: one packet even of a pipe, whose packets are at most a page.
    const std::string small = random_image(36, 30);
    const std::string large = random_image(1024, 1024);
    const std::size_t header = p6_image(36, 30, "").size();
    const std::size_t large_header = p6_image(1024, 1024, "").size();
    const struct {
        const char* name;
        const std::string& image;
        std::vector<std::size_t> packets;
    } cases[] = {
        {"the image in one packet", small, {small.size()}},
        {"the header in a packet, the raster in others", small, {header, 1000}},
        {"the header cut across packets", small, {2, 5, 4, 1000}},
        {"the header and the raster's start in a packet", small, {1000}},
        {"a large raster in pages", large, {large_header, 4096}},
        {"a large raster in packets larger than the first raster's room", large, {large_header + 5000, 100000}},
    };
    for (const auto& c : cases)
        for (const tool_input kind : {tool_input::packet_pipe, tool_input::packet_socket})
            for (const auto& [path, args] : {std::pair<const char*, std::vector<std::string>>{LUMASPLIT_PATH, {"-freq", "2"}},
                                             {LUMAMERGE_PATH, {}}}) {
                const std::string where = std::string(c.name) + (kind == tool_input::packet_pipe ? " (pipe, " : " (socket, ")
                                          + path + ")";
                const tool_result want = run_tool(path, args, c.image, with(tool_input::file, tool_output::capture));
                ASSERT_EQ(want.status, 0) << where << ": " << want.err;
                tool_setup setup = with(kind, tool_output::capture);
                setup.packets = c.packets;
                const tool_result r = run_tool(path, args, c.image, setup);
                EXPECT_EQ(r.status, 0) << where;
                EXPECT_EQ(r.err, "") << where;
                EXPECT_TRUE(r.out == want.out) << where << ": output differs";
            }
    // Later packets are left for the next reader: images each in a packet,
    // then a packet of text.
    const std::string rgb_a = random_image(30, 20);
    const std::string rgb_b = random_image(7, 5);
    const std::string tail = "and more";
    const std::string split = std::string("'") + LUMASPLIT_PATH + "' -freq 2";
    const std::string ycc_a = run_tool(LUMASPLIT_PATH, {"-freq", "2"}, rgb_a).out;
    const std::string ycc_b = run_tool(LUMASPLIT_PATH, {"-freq", "2"}, rgb_b).out;
    for (const tool_input kind : {tool_input::packet_pipe, tool_input::packet_socket}) {
        const tool_result r = run_shell(split + " && " + split + " && cat", rgb_a + rgb_b + tail, kind,
                                        {rgb_a.size(), rgb_b.size(), tail.size()});
        const char* where = kind == tool_input::packet_pipe ? "pipe" : "socket";
        EXPECT_EQ(r.status, 0) << where << ": " << r.err;
        EXPECT_TRUE(r.out == ycc_a + ycc_b + tail) << where << ": not each image, then the text";
    }
    // A socket's packet that holds header bytes is read into the header's
    // buffer: one longer than that is refused, never cut.
    tool_setup setup = with(tool_input::packet_socket, tool_output::capture);
    setup.packets = {100000};
    const tool_result r = run_tool(LUMASPLIT_PATH, {"-freq", "2"}, large, setup);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "lumasplit: input packet of 100000 bytes is too long: one holding header bytes may have at most 65536\n");
    EXPECT_EQ(r.out, "");
}
#endif

// A file is converted block by block: an image larger than all the memory
// the process may have converts all the same.
TEST(Streams, AFileLargerThanTheAddressSpaceConverts)
{
#ifdef LUMA_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
    if (tool_wrapped())
        GTEST_SKIP() << "the limit would apply to the wrapper";
    // Grey 128 comes out of lumasplit as it went in, and out of lumamerge
    // as 128 128 128; the listing alone is 192 MiB, so it is only counted.
    const std::string big = p6_image(4096, 4096, std::string(3 * 4096 * 4096, '\x80'));
    tool_setup setup = address_space(tool_input::file, std::size_t{40} << 20);
    const tool_result split = run_tool(LUMASPLIT_PATH, {"-freq", "2"}, big, setup);
    EXPECT_EQ(split.status, 0) << split.err;
    EXPECT_TRUE(split.out == big) << "lumasplit: output differs";
    setup.output = tool_output::dev_null;
    const tool_result merge = run_tool(LUMAMERGE_PATH, {}, big, setup);
    EXPECT_EQ(merge.status, 0) << merge.err;
    EXPECT_EQ(merge.err, "");
}

// However little memory the process may have, a run ends in its output or
// in "out of memory" with nothing written: never a signal, never half an
// output. The limit sweeps from where the system's loader cannot even start
// the programs to where they convert a small image.
TEST(Streams, AnyDataLimitGivesTheOutputOrOutOfMemory)
{
#ifdef LUMA_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizers need more memory than any limit swept";
#endif
    if (tool_wrapped())
        GTEST_SKIP() << "the limit would apply to the wrapper";
    const std::string ycc = p6_image(2, 1, std::string{'\x10', '\x80', '\x80', '\x20', '\x80', '\x80'});
    const std::string rgb = p6_image(2, 1, std::string{'\x10', '\x10', '\x10', '\x20', '\x20', '\x20'});
    const struct {
        const char* name;
        const char* path;
        std::vector<std::string> args;
        std::string output;
    } runs[] = {{"lumasplit", LUMASPLIT_PATH, {"-freq", "2"}, ycc}, {"lumamerge", LUMAMERGE_PATH, {}, rgb + "16 16 16\n32 32 32\n"}};
    int converted = 0;
    int refused = 0;
    for (const auto& run : runs)
        for (std::size_t kib = 180; kib <= 600; kib += 4) {
            tool_setup setup;
            setup.data = kib << 10;
            const tool_result r = run_tool(run.path, run.args, run.name == std::string("lumasplit") ? rgb : ycc, setup);
            const std::string where = std::string(run.name) + " with " + std::to_string(kib) + " KiB";
            if (r.status == 0) {
                ++converted;
                EXPECT_TRUE(r.out == run.output) << where;
                EXPECT_EQ(r.err, "") << where;
            } else if (r.status == 127 && r.err.rfind(std::string(run.name) + ":", 0) != 0) {
                // The program never started: the system's loader gave up, in
                // words and at a limit that vary with the machine. The tool
                // itself never exits 127, and its messages carry its name.
                EXPECT_EQ(r.out, "") << where;
            } else {
                ++refused;
                EXPECT_EQ(r.status, 1) << where << ": " << r.err;
                EXPECT_EQ(r.err.rfind(std::string(run.name) + ": out of memory", 0), 0u) << where << ": " << r.err;
                EXPECT_EQ(r.out, "") << where;
            }
        }
    // The sweep must reach both outcomes, or it tests nothing.
    EXPECT_GT(converted, 0);
    EXPECT_GT(refused, 0);
}

// Peak memory, a bound and not a timing: from a file at most 16 MiB more
// than printing the version takes, less than half the raster, so no raster
// is held (scripts/bench.sh tries a 2 GiB image); from a pipe at most the
// one raster read whole, 5 % and 16 MiB more; a huge claim with a few bytes
// stays small.
TEST(Streams, PeakMemoryStaysWithinItsBounds)
{
#ifdef LUMA_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizers' shadow memory counts too";
#endif
    if (tool_wrapped())
        GTEST_SKIP() << "the peak would be the wrapper's";
    // 36 MB rasters: a second raster would be over the pipe's bound, and any
    // raster over the file's. The image is written to a file piece by
    // piece, so that the test process stays small.
    const int w = 4000;
    const int h = 3000;
    const std::size_t raster = 3 * static_cast<std::size_t>(w) * h;
    // Named per process: other builds' suites may run this test at the same time.
    const std::string file = std::string(::testing::TempDir()) + "luma-peak-" + std::to_string(getpid()) + ".ppm";
    {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string header = p6_image(w, h, "");
        std::fwrite(header.data(), 1, header.size(), f);
        std::string row(3 * static_cast<std::size_t>(w), '\0');
        for (std::size_t y = 0, i = 0; y < static_cast<std::size_t>(h); ++y) {
            for (char& c : row)
                c = static_cast<char>(i++ * 2654435761u >> 13);
            std::fwrite(row.data(), 1, row.size(), f);
        }
        ASSERT_EQ(std::fclose(f), 0);
    }
    // A child's peak counts the test process's memory at the fork, so the
    // bounds are above what a run that converts nothing takes.
    const long floor_kib = run_tool(LUMASPLIT_PATH, {"--version"}, "", with(tool_input::file, tool_output::dev_null)).peak_rss_kib;
    const long file_bound_kib = floor_kib + 16 * 1024;
    const long pipe_bound_kib = floor_kib + static_cast<long>((1.05 * static_cast<double>(raster)) / 1024) + 16 * 1024;
    const struct {
        const char* path;
        std::vector<std::string> args;
    } runs[] = {{LUMASPLIT_PATH, {"-freq", "1"}}, {LUMASPLIT_PATH, {"-freq", "2"}}, {LUMASPLIT_PATH, {"-freq", "3"}}, {LUMAMERGE_PATH, {}}};
    for (const auto& run : runs)
        for (const tool_input input : {tool_input::file, tool_input::pipe}) {
            tool_setup setup = with(input, tool_output::dev_null);
            setup.input_file = file;
            const tool_result r = run_tool(run.path, run.args, "", setup);
            const std::string where = std::string(run.path) + (run.args.empty() ? "" : " " + run.args[1])
                                      + (input == tool_input::file ? " from a file" : " from a pipe");
            EXPECT_EQ(r.status, 0) << where;
            EXPECT_LE(r.peak_rss_kib, input == tool_input::file ? file_bound_kib : pipe_bound_kib) << where;
        }
    std::remove(file.c_str());
    // A block lent to a pipe is a 2 MiB huge page: an image smaller than that
    // takes no more into a pipe than into a file, where its blocks are
    // copied. These peaks are small beside the test process that each child
    // is forked from, which wait4's figure counts: the program's own comes
    // from the preloaded library.
    const auto own_peak_kib = [](const char* path, const std::string& image, tool_output output, std::string& out) {
        const tool_result r = run_tool(path, {"-freq", "2"}, image, with(tool_input::file, output, "peak_report"));
        long kib = 0;
        EXPECT_EQ(r.status, 0) << path;
        EXPECT_EQ(std::sscanf(r.err.c_str(), "fault shim: peak %ld kB\n", &kib), 1) << r.err;
        out = r.out;
        return kib;
    };
    for (const char* path : {LUMASPLIT_PATH, LUMAMERGE_PATH})
        for (const auto& [cols, rows] : {std::pair{64, 3}, std::pair{700, 700}}) {
            const auto samples = 3 * static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
            const std::string image = p6_image(cols, rows, std::string(samples, '\x80'));
            const std::string where = std::string(path) + ", " + std::to_string(cols) + "x" + std::to_string(rows);
            std::string to_file;
            std::string to_pipe;
            const long file_kib = own_peak_kib(path, image, tool_output::capture, to_file);
            const long pipe_kib = own_peak_kib(path, image, tool_output::pipe, to_pipe);
            EXPECT_TRUE(to_pipe == to_file) << where << ": output differs";
            EXPECT_LE(pipe_kib, file_kib + 768) << where;
        }
    for (const char* path : {LUMASPLIT_PATH, LUMAMERGE_PATH})
        for (const tool_input input : {tool_input::file, tool_input::pipe}) {
            const tool_result r = run_tool(path, {"-freq", "1"}, "P6\n30000 30000\n255\n0123456789", with(input, tool_output::capture));
            EXPECT_EQ(r.status, 1) << path;
            EXPECT_LT(r.peak_rss_kib, 64 * 1024) << path << (input == tool_input::file ? " from a file" : " from a pipe");
        }
}

}  // namespace
