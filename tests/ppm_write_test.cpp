// The P6 writer and the final close of the output stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "imageio/ppm.h"

namespace {

std::string write_to_memory(int width, int height, const std::string& raster)
{
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    ppm_write_image(out, width, height, reinterpret_cast<const std::uint8_t*>(raster.data()));
    ppm_close_output(out);
    std::string bytes(buffer, size);
    std::free(buffer);
    return bytes;
}

TEST(PpmWrite, WritesTheMinimalHeaderThenTheRaster)
{
    const std::string raster(3 * 640 * 480, '\x7f');
    EXPECT_EQ(write_to_memory(640, 480, raster), "P6\n640 480\n255\n" + raster);
    EXPECT_EQ(write_to_memory(0, 3, ""), "P6\n0 3\n255\n");
    EXPECT_EQ(write_to_memory(3, 0, ""), "P6\n3 0\n255\n");
}

TEST(PpmWrite, LostOutputIsReportedAtTheLatestWhenClosing)
{
    std::FILE* out = std::fopen("/dev/full", "wb");
    ASSERT_NE(out, nullptr);
    const std::string raster(12, 'x');
    std::string error;
    try {
        ppm_write_image(out, 2, 2, reinterpret_cast<const std::uint8_t*>(raster.data()));
        ppm_close_output(out);
    } catch (const std::exception& e) {
        error = e.what();
    }
    EXPECT_EQ(error, "cannot write output: No space left on device");
}

}  // namespace
