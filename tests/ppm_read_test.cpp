// SPDX-License-Identifier: MIT
// The P6 reader: header lines, size scanning, raster reading and their failures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "imageio/ppm.h"
#include "luma_config.h"
#include "tests/support/header_cases.h"
#include "tests/support/streams.h"

namespace {

struct read_result {
    int width = -1;
    int height = -1;
    std::string raster;
    std::string rest;   // what a later reader would still find on the stream
    std::string error;  // empty on success
};

// Reads a header and its raster as a tool would, from a file or a pipe.
read_result read_image(const std::string& bytes, source_kind kind)
{
    read_result r;
    byte_source source(bytes, kind);
    const auto in = input_of(source.fd());
    try {
        const image_header h = ppm_read_header(*in);
        r.width = h.width;
        r.height = h.height;
        const raster pixels = ppm_read_raster(*in, h.width, h.height);
        r.raster.assign(reinterpret_cast<const char*>(pixels.get()), raster_size(h.width, h.height));
        r.rest = source.rest();
    } catch (const std::exception& e) {
        r.error = e.what();
    }
    return r;
}

// Both kinds of input must read alike; the file is the one returned.
read_result read_image(const std::string& bytes)
{
    const read_result file = read_image(bytes, source_kind::file);
    const read_result piped = read_image(bytes, source_kind::pipe);
    EXPECT_EQ(file.error, piped.error);
    EXPECT_EQ(file.width, piped.width);
    EXPECT_EQ(file.height, piped.height);
    EXPECT_TRUE(file.raster == piped.raster) << "file and pipe rasters differ";
    EXPECT_TRUE(file.rest == piped.rest) << "a pipe must be left where a file is";
    return file;
}

// Every header case, from a file and from a pipe: accepted with the size,
// raster and tail it gives, or refused with its message.
TEST(PpmRead, EveryHeaderCaseReadsAsItsTableSays)
{
    for (const header_case& c : read_header_cases(LUMA_HEADER_CASES)) {
        const read_result r = read_image(c.input);
        EXPECT_EQ(r.error, c.error) << c.name;
        if (!c.error.empty())
            continue;
        EXPECT_EQ(r.width, c.width) << c.name;
        EXPECT_EQ(r.height, c.height) << c.name;
        EXPECT_TRUE(r.raster == c.raster) << c.name << ": raster differs";
        EXPECT_TRUE(r.rest == c.tail) << c.name << ": bytes after the raster must stay unread";
    }
}

TEST(PpmRead, ReadErrorIsReportedAsSuch)
{
    const int dir = open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    const auto in = input_of(dir);
    std::string error;
    try {
        ppm_read_header(*in);
    } catch (const std::exception& e) {
        error = e.what();
    }
    close(dir);
    EXPECT_EQ(error, "cannot read input: Is a directory");
}

// A caller may open the raster with a size of its own: a negative one is
// refused by name, and no call may take bytes past the raster's end, from a
// file or from a pipe.
TEST(PpmRead, RasterRefusesNegativeSizesAndBytesPastItsEnd)
{
    const std::string image = "P6\n2 3\n255\n" + std::string(18, 'x') + "tail";
    const struct {
        int width;
        int height;
        const char* error;
    } negative[] = {{-2, 3, "image width -2 is negative"}, {2, -3, "image height -3 is negative"}};
    for (const source_kind kind : {source_kind::file, source_kind::pipe}) {
        const char* const where = kind == source_kind::file ? "file" : "pipe";
        for (const auto& c : negative) {
            byte_source source(image, kind);
            const auto in = input_of(source.fd());
            ppm_read_header(*in);
            std::string error;
            try {
                ppm_open_raster(*in, c.width, c.height);
            } catch (const ppm_error& e) {
                error = e.what();
            }
            EXPECT_EQ(error, c.error) << where;
        }
        byte_source source(image, kind);
        const auto in = input_of(source.fd());
        ppm_read_header(*in);
        ppm_raster_source src = ppm_open_raster(*in, 2, 3);
        std::uint8_t buffer[18];
        EXPECT_THROW(ppm_raster_at(src, 10, 9, buffer), std::length_error) << where << ": one byte past the end";
        EXPECT_THROW(ppm_raster_at(src, 19, 0, buffer), std::length_error) << where << ": from past the end";
        const std::uint8_t* rest = ppm_raster_at(src, 10, 8, buffer);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(rest), 8), std::string(8, 'x')) << where;
        // Blocks may be asked for in any order, the same one again included.
        EXPECT_EQ(ppm_raster_at(src, 10, 8, buffer)[7], 'x') << where;
    }
}

// A character device is read ahead, as no next reader shares it; the raster
// still starts right after the header. A pseudo-terminal in raw mode is a
// character device that passes on the bytes given to it.
TEST(PpmRead, ACharacterDeviceIsReadAheadAndItsRasterFollowsTheHeader)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int device = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(device, 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(device, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(device, TCSANOW, &raw), 0);
    std::string samples;
    for (int i = 0; i < 3 * 5 * 4; ++i)
        samples += static_cast<char>('A' + i % 26);
    const std::string image = "P6\n# from a device\n5 4\n255\n" + samples;
    ASSERT_EQ(write(master, image.data(), image.size()), static_cast<ssize_t>(image.size()));
    const auto in = input_of(device);
    std::string error;
    std::string got;
    try {
        const image_header h = ppm_read_header(*in);
        EXPECT_EQ(h.width, 5);
        EXPECT_EQ(h.height, 4);
        const raster pixels = ppm_read_raster(*in, h.width, h.height);
        got.assign(reinterpret_cast<const char*>(pixels.get()), raster_size(h.width, h.height));
    } catch (const std::exception& e) {
        error = e.what();
    }
    close(device);
    close(master);
    EXPECT_EQ(error, "");
    EXPECT_EQ(got, samples);
}

TEST(RasterSize, ChecksEachDimensionAndComputesIn64Bits)
{
    EXPECT_EQ(raster_size(0, 5), 0u);
    EXPECT_EQ(raster_size(640, 480), 921600u);
    // 3 * w wraps 32 bits here; the product must not, and where size_t has
    // 32 bits the size is refused, not wrapped.
    if (sizeof(std::size_t) < 8) {
        EXPECT_THROW(raster_size(1431655766, 1), std::length_error);
        EXPECT_THROW(raster_size(40000, 40000), std::length_error);
    } else {
        EXPECT_EQ(raster_size(1431655766, 1), 4294967298u);
    }
    EXPECT_THROW(raster_size(2147483647, 2147483647), std::length_error);
    EXPECT_THROW(raster_size(-4, -2), std::invalid_argument);
    EXPECT_THROW(raster_size(4, -2), std::invalid_argument);
    EXPECT_THROW(raster_size(-1, 0), std::invalid_argument);
}

// A raster read whole grows as bytes arrive, keeping every byte it holds;
// where pages cannot move to a larger mapping (no mremap) it grows in its
// reserved address space and never moves, so that no two copies are held. A
// claim beyond the address space still gives a raster that grows.
TEST(RasterGrow, KeepsItsBytesAndGrowsInPlaceWhereItsPagesCannotMove)
{
    const std::size_t mib = std::size_t{1} << 20;
    for (const std::size_t most : {std::size_t{40} * mib, SIZE_MAX / 2}) {
        raster pixels = raster_alloc_growable(2 * mib, most);
        const std::uint8_t* const first = pixels.get();
        std::size_t used = 0;
        for (const std::size_t size : {2 * mib, 3 * mib + 5, 7 * mib, 40 * mib}) {
            raster_grow(pixels, used, size);
            for (std::size_t i = (used + 4092) / 4093 * 4093; i < size; i += 4093)
                pixels[i] = static_cast<std::uint8_t>(i % 251);
            used = size;
        }
        for (std::size_t i = 0; i < 40 * mib; i += 4093)
            ASSERT_EQ(pixels[i], static_cast<std::uint8_t>(i % 251)) << "byte " << i << ", most " << most;
        if (!LUMA_HAVE_MREMAP && most < SIZE_MAX / 2) {
            EXPECT_EQ(pixels.get(), first) << "the raster moved";
        }
    }
}

}  // namespace
