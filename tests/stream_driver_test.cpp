// SPDX-License-Identifier: MIT
// The stream driver in process: with 1 to 8 workers, from a file and from a
// pipe, its bytes are the whole-raster stages' on the shapes that reach every
// block edge; a failure leaves the blocks before it and is the one reported;
// and the plan and the worker count it runs with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include "forward/forward.h"
#include "forward/forward_kernels.h"
#include "inverse/inverse.h"
#include "inverse/inverse_kernels.h"
#include "tests/support/bytes.h"
#include "tests/support/stream_cases.h"
#include "tests/support/streams.h"
#include "tool/stream.h"

namespace {

// The tools' stages: lumasplit in each sampling mode, and lumamerge.
struct tool_stage {
    const char* name;
    stream_stage stage;
    int mode;  // lumasplit's -freq; 0 for lumamerge
};

const std::vector<tool_stage>& tool_stages()
{
    static const std::vector<tool_stage> s = {
        {"lumasplit -freq 1", forward_stage(1), 1},
        {"lumasplit -freq 2", forward_stage(2), 2},
        {"lumasplit -freq 3", forward_stage(3), 3},
        {"lumamerge", inverse_stage(), 0},
    };
    return s;
}

// A raster whose neighbouring samples differ, so that a block out of place
// shows.
std::string distinct_raster(int width, int height)
{
    std::string r(3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height), '\0');
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<char>(i * 37 + 11);
    return r;
}

// The definition: what the whole-raster stages make of `samples`, after the
// header; for lumamerge then the listing, as printf writes it.
std::string stages_output(const tool_stage& t, int width, int height, const std::string& samples)
{
    const auto* in = reinterpret_cast<const std::uint8_t*>(samples.data());
    const auto bytes_of = [&](const raster& r) { return std::string(reinterpret_cast<const char*>(r.get()), samples.size()); };
    if (t.mode == 0) {
        const double* d = luma::inverse_matrix;
        const raster rgb = lumamerge(in, width, height, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8]);
        std::string out = p6_image(width, height, bytes_of(rgb));
        char line[16];
        for (std::size_t i = 0; i < samples.size(); i += 3) {
            std::snprintf(line, sizeof line, "%d %d %d\n", rgb[i], rgb[i + 1], rgb[i + 2]);
            out += line;
        }
        return out;
    }
    const double* c = luma::forward_matrix;
    raster ycc = lumasplit(in, width, height, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
    if (t.mode == 2)
        ycc = coldown_422(ycc.get(), width, height);
    else if (t.mode == 3)
        ycc = coldown_411(ycc.get(), width, height);
    return p6_image(width, height, bytes_of(ycc));
}

// "" when equal, else where they first differ.
std::string difference(const std::string& got, const std::string& want)
{
    if (got == want)
        return "";
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at])
        ++at;
    return "differs from byte " + std::to_string(at) + " (" + std::to_string(got.size()) + " bytes, want "
           + std::to_string(want.size()) + ")";
}


// Where each block of the driver's sequence ends in `want` (its output):
// [0] after the header, then every image block, then every listing block.
std::vector<std::size_t> block_ends(const stream_plan& plan, const std::string& want, std::size_t header)
{
    std::vector<std::size_t> ends{header};
    for (std::size_t i = 0; i < plan.image_blocks; ++i) {
        const stream_span s = stream_image_block(plan, i);
        ends.push_back(header + 3 * (s.first + s.width * s.rows));
    }
    std::size_t at = header + 3 * plan.pixels;
    for (std::size_t j = 0; j < plan.listing_blocks; ++j) {
        for (std::size_t line = 0; line < plan.listing_block && at < want.size(); ++line)
            at = want.find('\n', at) + 1;
        ends.push_back(at);
    }
    return ends;
}

// A memory file that takes `room` bytes and refuses every write past them.
int output_with_room(std::size_t room)
{
    const int fd = memfd_create("luma-test-full", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(room)) != 0
        || fcntl(fd, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK) != 0)
        throw std::runtime_error("cannot make a memory file of fixed size");
    return fd;
}

}  // namespace

TEST(StreamDriver, GivesTheStagesBytesAtEveryBlockEdge)
{
    for (const stream_shape& shape : stream_shapes) {
        const std::string samples = distinct_raster(shape.width, shape.height);
        const std::string image = p6_image(shape.width, shape.height, samples);
        for (const tool_stage& t : tool_stages()) {
            const std::string want = stages_output(t, shape.width, shape.height, samples);
            for (const source_kind kind : {source_kind::file, source_kind::pipe})
                for (unsigned workers = 1; workers <= stream_workers_max; ++workers) {
                    byte_source from(image, kind);
                    const auto in = input_of(from.fd());
                    const image_header h = ppm_read_header(*in);
                    const ppm_raster_source src = ppm_open_raster(*in, h.width, h.height);
                    const stream_plan plan = stream_plan_for(t.stage, static_cast<std::size_t>(h.width),
                                                             static_cast<std::size_t>(h.height), false, shape.block,
                                                             shape.listing_block);
                    const std::string got
                        = output_of([&](ppm_output& out) { stream_run(src, out, t.stage, plan, workers); });
                    EXPECT_EQ(difference(got, want), "")
                        << shape.what << " (" << shape.width << "x" << shape.height << "), " << t.name << ", from a "
                        << (kind == source_kind::file ? "file" : "pipe") << ", " << workers << " workers";
                }
        }
    }
}

TEST(StreamDriver, AFailureLeavesTheBlocksBeforeItAndIsTheOneReported)
{
    // Either the file is cut to `cut` raster bytes once opened, so that every
    // block reading past the cut fails (each naming where its own read
    // ended), or the output takes the header and `blocks_out` blocks (-1:
    // not even the header) and refuses the rest.
    constexpr long none = -2;
    const struct {
        const char* what;
        int width, height;
        std::size_t block, listing_block;
        int mode;  // as in tool_stages
        long cut;
        long blocks_out;
    } cases[] = {
        {"4:1:1, the input cut inside a piece", 17, 3, 16, 0, 3, 100, none},
        {"4:2:2, the input cut on a block's edge", 7, 13, 16, 0, 2, 84, none},
        {"the input cut to no raster at all", 16, 3, 16, 0, 1, 0, none},
        {"lumamerge, the input cut in the image pass: no listing", 5, 3, 4, 4, 0, 20, none},
        {"the output refuses the header", 16, 3, 16, 0, 1, none, -1},
        {"4:1:1, the output refuses the third block", 17, 3, 16, 0, 3, none, 2},
        {"lumamerge, the output refuses the second listing block", 5, 3, 4, 4, 0, none, 5},
    };
    for (const auto& c : cases) {
        const tool_stage& t = tool_stages()[c.mode == 0 ? 3 : static_cast<std::size_t>(c.mode - 1)];
        const std::string samples = distinct_raster(c.width, c.height);
        const std::string want = stages_output(t, c.width, c.height, samples);
        const std::size_t header = p6_image(c.width, c.height, "").size();
        const stream_plan plan = stream_plan_for(t.stage, static_cast<std::size_t>(c.width),
                                                 static_cast<std::size_t>(c.height), false, c.block, c.listing_block);
        const std::vector<std::size_t> ends = block_ends(plan, want, header);
        std::size_t kept = 0;
        std::string message;
        if (c.cut != none) {
            // Out go the blocks before the first that reads past the cut.
            std::size_t b = 0;
            while (b < plan.image_blocks && ends[b + 1] - header <= static_cast<std::size_t>(c.cut))
                ++b;
            kept = ends[b];
            message = "input ends after " + std::to_string(c.cut) + " of the " + std::to_string(samples.size())
                      + " raster bytes of a " + std::to_string(c.width) + "x" + std::to_string(c.height) + " image";
        } else {
            kept = c.blocks_out < 0 ? 0 : ends[static_cast<std::size_t>(c.blocks_out)];
            message = std::string("cannot write output: ") + std::strerror(EPERM);
        }
        for (unsigned workers = 1; workers <= stream_workers_max; ++workers) {
            const std::string where = std::string(c.what) + ", " + std::to_string(workers) + " workers";
            byte_source from(p6_image(c.width, c.height, samples), source_kind::file);
            const auto in = input_of(from.fd());
            const image_header h = ppm_read_header(*in);
            const ppm_raster_source src = ppm_open_raster(*in, h.width, h.height);
            if (c.cut != none) {
                ASSERT_EQ(ftruncate(from.fd(), static_cast<off_t>(header) + c.cut), 0) << where;
            }
            const int fd = output_with_room(c.cut != none ? want.size() : kept);
            ppm_output out{dup(fd)};
            std::string error = "(none)";
            try {
                stream_run(src, out, t.stage, plan, workers);
            } catch (const ppm_error& e) {
                error = e.what();
            }
            close(out.fd);
            std::string got(static_cast<std::size_t>(lseek(fd, 0, SEEK_CUR)), '\0');
            EXPECT_EQ(pread(fd, got.data(), got.size(), 0), static_cast<ssize_t>(got.size())) << where;
            close(fd);
            EXPECT_EQ(difference(got, want.substr(0, kept)), "") << where;
            EXPECT_EQ(error, message) << where;
        }
    }
}

TEST(StreamPlan, EveryPixelIsInOneBlockInOrderAndBlocksAreNoLargerThanAsked)
{
    // The driver's shapes, and sizes whose pixel counts pass 2^31 and 2^32,
    // too large to convert here but not to plan.
    std::vector<stream_shape> shapes(std::begin(stream_shapes), std::end(stream_shapes));
    shapes.push_back({"more pixels than an int counts", 46341, 46341, 0, 0});
    shapes.push_back({"an INT_MAX row", 2147483647, 1, 0, 0});
    shapes.push_back({"an INT_MAX column", 1, 2147483647, 0, 0});
    // A size_t of 32 bits counts no more pixels (the tools refuse such an
    // image before planning it).
    if (sizeof(std::size_t) >= 8)
        shapes.push_back({"more pixels than 2^32, long rows in pieces", 100003, 50000, 0, 0});
    for (const stream_shape& shape : shapes)
        for (const tool_stage& t : tool_stages())
            for (const bool lend : {false, true}) {
                const auto w = static_cast<std::size_t>(shape.width);
                const auto h = static_cast<std::size_t>(shape.height);
                const stream_plan plan = stream_plan_for(t.stage, w, h, lend, shape.block, shape.listing_block);
                const std::string where = std::string(shape.what) + ", " + t.name + (lend ? ", lent" : ", copied");
                EXPECT_EQ(stream_plan_fault(t.stage, w, h, plan), "") << where;
                if (shape.block != 0) {
                    EXPECT_LE(plan.block, std::max<std::size_t>(shape.block, 4)) << where;
                }
                if (shape.listing_block != 0 && t.stage.inverse) {
                    EXPECT_EQ(plan.listing_block, shape.listing_block) << where;
                }
            }
}

TEST(StreamWorkers, LumaThreadsIsAWholeNumberFrom1To8)
{
    const struct {
        const char* setting;
        unsigned asked;
    } cases[] = {
        {"1", 1}, {"8", 8}, {"3", 3}, {"9", 0}, {"0", 0}, {"-1", 0}, {"+2", 0}, {" 2", 0}, {"2 ", 0}, {"2x", 0},
        {"0x2", 0}, {"99999999999", 0},
        // 2 once wrapped past 2^32, and past 2^64.
        {"4294967298", 0}, {"18446744073709551618", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stream_workers_asked(c.setting), c.asked) << "LUMA_THREADS=\"" << c.setting << "\"";
}

TEST(StreamWorkers, UnsetTheyAreTheCpusAllowedUpToTheMost)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            cpus.push_back(cpu);
    // The first k CPUs allowed, on a thread of its own so that the test's
    // own mask stays as it is.
    for (std::size_t k = 1; k <= std::min<std::size_t>(cpus.size(), stream_workers_max + 1); ++k) {
        unsigned unset = 0;
        unsigned empty = 0;
        std::thread([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (std::size_t i = 0; i < k; ++i)
                CPU_SET(cpus[i], &set);
            if (sched_setaffinity(0, sizeof set, &set) == 0) {
                unset = stream_workers_asked(nullptr);
                empty = stream_workers_asked("");
            }
        }).join();
        const auto want = static_cast<unsigned>(std::min<std::size_t>(k, stream_workers_max));
        EXPECT_EQ(unset, want) << k << " CPUs allowed, LUMA_THREADS unset";
        EXPECT_EQ(empty, want) << k << " CPUs allowed, LUMA_THREADS empty";
    }
}

TEST(StreamWorkers, AFewBlocksRunOnOneUnlessAskedFor)
{
    const struct {
        unsigned asked;
        std::size_t blocks;
        bool explicit_setting;
        bool lend;
        unsigned workers;
    } cases[] = {
        // Asked for: as many as asked, but every worker a block.
        {8, 3, true, false, 3}, {8, 1, true, false, 1}, {8, 0, true, false, 1}, {2, 100, true, false, 2},
        {8, 8, true, false, 8}, {8, 1000, true, true, 8},
        // Not asked for: one below 4 blocks, then a worker for every 2 blocks.
        {4, 0, false, false, 1}, {4, 1, false, false, 1}, {4, 3, false, false, 1}, {4, 4, false, false, 2},
        {4, 5, false, false, 2}, {4, 7, false, false, 3}, {4, 8, false, false, 4}, {4, 1000, false, false, 4},
        {1, 1000, false, false, 1},
        // ... and no more than the most for copied blocks, or for lent ones.
        {8, 1000, false, false, stream_workers_copying}, {8, 1000, false, true, stream_workers_lending},
        {3, 1000, false, true, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stream_workers_for(c.asked, c.blocks, c.explicit_setting, c.lend), c.workers)
            << c.asked << " asked" << (c.explicit_setting ? " by LUMA_THREADS" : "") << ", " << c.blocks << " blocks"
            << (c.lend ? ", lent" : "");
}
