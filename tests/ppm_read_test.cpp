// SPDX-License-Identifier: MIT
// The P6 reader: header lines, size scanning, raster reading and their failures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "imageio/ppm.h"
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
    return file;
}

std::string raster_of(std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s.push_back(static_cast<char>(i * 37 + 11));
    return s;
}

struct accepted_case {
    const char* name;
    std::string header;
    int width;
    int height;
};

TEST(PpmRead, AcceptsHeadersAsTheyComeAndReadsTheRasterAfterThem)
{
    const accepted_case cases[] = {
        {"two comments", "P6\n# one\n# two\n4 2\n255\n", 4, 2},
        {"all on the magic line", "P6 4 2 255\n5 1\n255\n", 5, 1},
        {"magic P5", "P5\n3 1\n255\n", 3, 1},
        {"magic P3", "P3\n3 1\n255\n", 3, 1},
        {"empty magic line", "\n3 1\n255\n", 3, 1},
        {"maxval 65535", "P6\n2 2\n65535\n", 2, 2},
        {"no maxval number", "P6\n2 2\nhello\n", 2, 2},
        {"empty maxval line", "P6\n2 2\n\n", 2, 2},
        {"maxval on the size line", "P6\n4 2 255\nanything\n", 4, 2},
        {"carriage returns", "P6\r\n# c\r\n4 2\r\n255\r\n", 4, 2},
        {"white space around numbers", "P6\n \t4\t\t 2 \n255\n", 4, 2},
        {"signs", "P6\n+4 +2\n255\n", 4, 2},
        {"no space between numbers is needed after a sign", "P6\n4+2\n255\n", 4, 2},
        {"leading zeros", "P6\n0004 002\n255\n", 4, 2},
        {"trailing text after the numbers", "P6\n4 2x\n255\n", 4, 2},
        {"zero width", "P6\n0 7\n255\n", 0, 7},
        {"zero height", "P6\n7 0\n255\n", 7, 0},
        {"INT_MAX width, zero height", "P6\n2147483647 0\n255\n", 2147483647, 0},
        {"long comment", "P6\n#" + std::string(100000, 'x') + "\n1 1\n255\n", 1, 1},
        {"long magic line", std::string(500, 'P') + "\n1 1\n255\n", 1, 1},
        {"long maxval line", "P6\n1 1\n" + std::string(500, '9') + "\n", 1, 1},
        {"long size line, numbers first", "P6\n1 1" + std::string(500, ' ') + "x\n255\n", 1, 1},
        {"numbers end at the last byte held",
         "P6\n" + std::string(ppm_line_max - 3, ' ') + "1 1\n255\n", 1, 1},
        {"comment byte inside the magic line", "#P6\n1 1\n255\n", 1, 1},
    };
    for (const accepted_case& c : cases) {
        const std::string raster = raster_of(3 * static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height));
        const read_result r = read_image(c.header + raster + "TAIL");
        EXPECT_EQ(r.error, "") << c.name;
        EXPECT_EQ(r.width, c.width) << c.name;
        EXPECT_EQ(r.height, c.height) << c.name;
        EXPECT_EQ(r.raster, raster) << c.name;
        EXPECT_EQ(r.rest, "TAIL") << c.name << ": bytes after the raster must stay unread";
    }
}

TEST(PpmRead, CommentAfterTheSizeLineIsTheMaxvalLine)
{
    // The real maxval line then becomes the first bytes of the raster.
    const read_result r = read_image("P6\n1 2\n# late\n255\n" + std::string(2, 'z'));
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.raster, "255\nzz");
}

struct rejected_case {
    const char* name;
    std::string input;
    std::string error;
};

TEST(PpmRead, RejectsBrokenHeadersWithAMessageThatSaysWhy)
{
    const std::string ends = "input ends inside the image header";
    const std::string not_two = "image size line does not begin with two integers (width height)";
    const std::string too_long = "image size line is too long: its numbers must lie within its first 96 bytes";
    const rejected_case cases[] = {
        {"empty input", "", "input is empty"},
        {"magic line without newline", "P6", ends},
        {"end after the magic line", "P6\n", ends},
        {"end inside the comments", "P6\n# a\n# b\n", ends},
        {"end inside a comment", "P6\n# a", ends},
        {"size line without newline", "P6\n4 2", ends},
        {"no maxval line", "P6\n4 2\n", ends},
        {"maxval line without newline", "P6\n4 2\n255", ends},
        {"empty size line", "P6\n\n4 2\n255\n", not_two},
        {"one number", "P6\n4\n255\n", not_two},
        {"letters", "P6\nfour two\n255\n", not_two},
        {"4x2", "P6\n4x2\n255\n", not_two},
        {"sign without digits", "P6\n- 4 2\n255\n", not_two},
        {"NUL first", std::string("P6\n\0 4 2\n255\n", 13), not_two},
        {"NUL between", std::string("P6\n4\0 2\n255\n", 12), not_two},
        {"2^31", "P6\n2147483648 1\n255\n", "image width is out of range (at most 2147483647)"},
        {"2^32+4 does not wrap to 4", "P6\n4294967300 1\n255\n", "image width is out of range (at most 2147483647)"},
        {"20 digits", "P6\n1 99999999999999999999\n255\n", "image height is out of range (at most 2147483647)"},
        {"-(2^32-4)", "P6\n-4294967292 1\n255\n", "image width is out of range (at most 2147483647)"},
        {"INT_MIN", "P6\n-2147483648 1\n255\n", "image width -2147483648 is negative"},
        {"negative width", "P6\n-4 2\n255\n", "image width -4 is negative"},
        {"negative height", "P6\n4 -2\n255\n", "image height -2 is negative"},
        {"both negative", "P6\n-4 -2\n255\n", "image width -4 is negative"},
        {"numbers beyond the first 96 bytes", "P6\n" + std::string(200, ' ') + "1 1\n255\n", too_long},
        {"second number cut at byte 96", "P6\n" + std::string(ppm_line_max - 3, ' ') + "1 12\n255\n", too_long},
    };
    for (const rejected_case& c : cases) {
        const read_result r = read_image(c.input);
        EXPECT_EQ(r.error, c.error) << c.name;
    }
}

TEST(PpmRead, ShortRasterSaysHowManyBytesArrived)
{
    const read_result r = read_image("P6\n4 2\n255\n" + raster_of(23));
    EXPECT_EQ(r.error, "input ends after 23 of the 24 raster bytes of a 4x2 image");
}

TEST(PpmRead, HugeClaimWithFewBytesFailsAsShortInput)
{
    const read_result r = read_image("P6\n30000 30000\n255\n0123456789");
    EXPECT_EQ(r.error, "input ends after 10 of the 2700000000 raster bytes of a 30000x30000 image");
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

TEST(RasterSize, ChecksEachDimensionAndComputesIn64Bits)
{
    EXPECT_EQ(raster_size(0, 5), 0u);
    EXPECT_EQ(raster_size(640, 480), 921600u);
    // 3 * w wraps 32 bits here; the product must not.
    EXPECT_EQ(raster_size(1431655766, 1), 4294967298u);
    EXPECT_THROW(raster_size(2147483647, 2147483647), std::length_error);
    EXPECT_THROW(raster_size(-4, -2), std::invalid_argument);
    EXPECT_THROW(raster_size(4, -2), std::invalid_argument);
    EXPECT_THROW(raster_size(-1, 0), std::invalid_argument);
}

}  // namespace
