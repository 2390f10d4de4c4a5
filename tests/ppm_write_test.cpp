// SPDX-License-Identifier: MIT
// The P6 writer and the final close of the output stream.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "imageio/ppm.h"
#include "tests/support/streams.h"

namespace {

std::string write_to_memory(int width, int height, const std::string& bytes)
{
    return output_of([&](ppm_output& out) {
        raster pixels = raster_alloc(bytes.size());
        std::copy(bytes.begin(), bytes.end(), pixels.get());
        ppm_write_image(out, width, height, pixels);
    });
}

TEST(PpmWrite, WritesTheMinimalHeaderThenTheRaster)
{
    // The large one is a mapping of its own, the way a pipe may be lent it.
    const std::string large(3 * 640 * 480, '\x7f');
    EXPECT_EQ(write_to_memory(640, 480, large), "P6\n640 480\n255\n" + large);
    EXPECT_EQ(write_to_memory(2, 1, "abcdef"), "P6\n2 1\n255\nabcdef");
    EXPECT_EQ(write_to_memory(0, 3, ""), "P6\n0 3\n255\n");
    EXPECT_EQ(write_to_memory(3, 0, ""), "P6\n3 0\n255\n");
    // The longest numbers whose raster can be addressed.
    const int longest = sizeof(std::size_t) < 8 ? 715827882 : 2147483647;
    for (const auto& size : {std::pair{640, 480}, {0, 0}, {longest, 1}, {1, longest}}) {
        // Named copies: Clang before 16 cannot capture a structured binding.
        const int width = size.first, height = size.second;
        const std::string header = output_of([&](ppm_output& out) { ppm_write_header(out, width, height); });
        EXPECT_EQ(ppm_header_size(width, height), header.size()) << header;
    }
}

// A size that no raster has is the caller's mistake, thrown as raster_size
// throws it, by the header writer alone too, before any byte goes out.
TEST(PpmWrite, ASizeThatNoRasterHasIsRefusedBeforeAnyByte)
{
    const struct {
        int width;
        int height;
        bool too_large;  // else negative
    } sizes[] = {{-1, 2, false}, {2, -1, false}, {2147483647, 2147483647, true}};
    for (const auto& c : sizes) {
        const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height);
        const std::string out = output_of([&](ppm_output& o) {
            if (c.too_large)
                EXPECT_THROW(ppm_write_header(o, c.width, c.height), std::length_error) << where;
            else
                EXPECT_THROW(ppm_write_header(o, c.width, c.height), std::invalid_argument) << where;
        });
        EXPECT_EQ(out, "") << where;
    }
}

TEST(PpmWrite, AFailedWriteIsReportedAndNothingIsWrittenAfterIt)
{
    ppm_output out{open("/dev/full", O_WRONLY)};
    ASSERT_GE(out.fd, 0);
    raster pixels = raster_alloc(12);
    std::string error;
    try {
        ppm_write_image(out, 2, 2, pixels);
    } catch (const std::exception& e) {
        error = e.what();
    }
    EXPECT_EQ(error, "cannot write output: No space left on device");
    EXPECT_TRUE(out.failed);
    // A later write is refused without reaching the descriptor.
    close(out.fd);
    out.fd = open("/dev/null", O_WRONLY);
    EXPECT_THROW(ppm_write(out, "x", 1), ppm_error);
    close(out.fd);
}

}  // namespace
