// SPDX-License-Identifier: MIT
// Every one of the 2^24 sample triples through both colour transforms and the
// listing, against a plain evaluation written here independently.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "forward/forward.h"
#include "forward/forward_kernels.h"
#include "inverse/inverse.h"
#include "inverse/inverse_kernels.h"
#include "tests/support/streams.h"

// The core's names, unqualified.
using namespace luma;

namespace {

constexpr int side = 4096;  // 4096 x 4096 pixels hold all 2^24 triples

std::vector<std::uint8_t> all_triples()
{
    std::vector<std::uint8_t> r(3u << 24);
    for (std::uint32_t i = 0; i < (1u << 24); ++i) {
        r[3 * i] = static_cast<std::uint8_t>(i >> 16);
        r[3 * i + 1] = static_cast<std::uint8_t>(i >> 8);
        r[3 * i + 2] = static_cast<std::uint8_t>(i);
    }
    return r;
}

// One rounding per operation is forced by storing every intermediate.
double weigh(double a, double wa, double b, double wb, double c, double wc)
{
    volatile double pa = a * wa;
    volatile double pb = b * wb;
    volatile double pc = c * wc;
    volatile double ab = pa + pb;
    volatile double abc = ab + pc;
    return abc;
}

TEST(Exhaustive, ForwardTransformOfEveryColour)
{
    const std::vector<std::uint8_t> in = all_triples();
    const double* m = forward_matrix;
    const raster out = lumasplit(in.data(), side, side, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
    std::size_t mismatches = 0;
    for (std::size_t p = 0; p < in.size(); p += 3) {
        const double r = in[p], g = in[p + 1], b = in[p + 2];
        const double want[3] = {
            std::trunc(weigh(r, 0.2989, g, 0.5886, b, 0.1145)),
            std::trunc(weigh(r, -0.1687, g, -0.3312, b, 0.5) + 128.0),
            std::trunc(weigh(r, 0.5, g, -0.4183, b, -0.0816) + 128.0),
        };
        for (std::size_t c = 0; c < 3; ++c)
            if (out[p + c] != static_cast<int>(want[c]) && mismatches++ < 10)
                ADD_FAILURE() << "case (" << int(in[p]) << "," << int(in[p + 1]) << "," << int(in[p + 2])
                              << "): sample " << c << " have " << int(out[p + c]) << ", want " << want[c];
    }
    EXPECT_EQ(mismatches, 0u);
}

int clamped(double v)
{
    return v > 255.0 ? 255 : v < 0.0 ? 0 : static_cast<int>(std::trunc(v));
}

TEST(Exhaustive, InverseTransformOfEveryTriple)
{
    const std::vector<std::uint8_t> in = all_triples();
    const double* m = inverse_matrix;
    const raster out = lumamerge(in.data(), side, side, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
    std::size_t mismatches = 0;
    for (std::size_t p = 0; p < in.size(); p += 3) {
        const double y = in[p];
        const double cb = static_cast<int>(in[p + 1]) - 128;
        const double cr = static_cast<int>(in[p + 2]) - 128;
        const int want[3] = {
            clamped(weigh(y, 1.0, cb, 0.001, cr, 1.4017)),
            clamped(weigh(y, 1.0, cb, -0.3437, cr, -0.7142)),
            clamped(weigh(y, 1.0, cb, 1.7722, cr, 0.001)),
        };
        for (std::size_t c = 0; c < 3; ++c)
            if (out[p + c] != want[c] && mismatches++ < 10)
                ADD_FAILURE() << "case (" << int(in[p]) << "," << int(in[p + 1]) << "," << int(in[p + 2])
                              << "): sample " << c << " have " << int(out[p + c]) << ", want " << want[c];
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(Exhaustive, ListingOfEveryTripleMatchesPrintf)
{
    const std::vector<std::uint8_t> in = all_triples();
    std::vector<char> buffer(pixel_listing_buffer_bytes);
    const std::string text = output_of([&](ppm_output& out) { write_pixel_listing(out, in.data(), side, side, buffer.data()); });
    const char* written = text.data();
    const std::size_t size = text.size();
    std::size_t at = 0;
    char line[16];
    bool same = true;
    for (std::size_t p = 0; p < in.size() && same; p += 3) {
        const int n = std::snprintf(line, sizeof line, "%d %d %d\n", in[p], in[p + 1], in[p + 2]);
        same = at + static_cast<std::size_t>(n) <= size && std::memcmp(written + at, line, static_cast<std::size_t>(n)) == 0;
        EXPECT_TRUE(same) << "line of (" << int(in[p]) << "," << int(in[p + 1]) << "," << int(in[p + 2]) << ")";
        at += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(at, size);
}

}  // namespace
