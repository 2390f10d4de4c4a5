// SPDX-License-Identifier: MIT
// Every one of the 2^24 sample triples through both colour transforms, with
// every kernel set the reference included, and through the listing, against
// a plain evaluation written here independently from the equations.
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
#include "tests/support/bytes.h"
#include "tests/support/streams.h"
#include "tests/support/kernels_here.h"

// The core's names, unqualified.
using namespace luma;

namespace {

// Width and height of the image given to the listing. Its square must equal the number of triples,
// 4096 * 4096 = 2^24, or the size check at the end of the listing test fails.
constexpr int side = all_triples_side;

// One rounding per operation is forced by storing every intermediate.
double weigh(double a, double wa, double b, double wb, double c, double wc)
{
    // Without volatile a compiler may fuse a product and a sum into one operation with a single
    // rounding, which can move a value across an integer and change the truncated sample.
    volatile double pa = a * wa;
    volatile double pb = b * wb;
    volatile double pc = c * wc;
    // The order of the sums matters too: double addition is not associative, so adding b and c
    // first could round differently.
    volatile double ab = pa + pb;
    volatile double abc = ab + pc;
    return abc;
}

// Each kernel set this build has and this CPU runs.
class ExhaustiveKernel : public testing::TestWithParam<kernel> {
};

TEST_P(ExhaustiveKernel, ForwardTransformOfEveryColour)
{
    const std::vector<std::uint8_t>& in = all_triples();
    std::vector<std::uint8_t> out(in.size());
    // All triples form a single row with runs of 1, so no pixel takes its chroma from a neighbour.
    lumasplit_rows(GetParam(), in.data(), out.data(), in.size() / 3, 1, 1, forward_matrix);
    std::size_t mismatches = 0;
    for (std::size_t p = 0; p < in.size(); p += 3) {
        const double r = in[p], g = in[p + 1], b = in[p + 2];
        // The weights are literals, so a changed entry in forward_matrix shows up as mismatches.
        // The offset goes in before truncation: (200, 100, 50) has Cb -41.86 + 128 = 86.14, so 86,
        // where truncating first would give 87. No clamp is needed, as even white reaches only
        // 255.51 in Y.
        const double want[3] = {
            std::trunc(weigh(r, 0.2989, g, 0.5886, b, 0.1145)),
            std::trunc(weigh(r, -0.1687, g, -0.3312, b, 0.5) + 128.0),
            std::trunc(weigh(r, 0.5, g, -0.4183, b, -0.0816) + 128.0),
        };
        // The count rises for each wrong sample, but only the first 10 are printed.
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

TEST_P(ExhaustiveKernel, InverseTransformOfEveryTriple)
{
    const std::vector<std::uint8_t>& in = all_triples();
    std::vector<std::uint8_t> out(in.size());
    lumamerge_pixels(GetParam(), in.data(), out.data(), in.size() / 3, inverse_matrix);
    std::size_t mismatches = 0;
    for (std::size_t p = 0; p < in.size(); p += 3) {
        const double y = in[p];
        const double cb = static_cast<int>(in[p + 1]) - 128;
        const double cr = static_cast<int>(in[p + 2]) - 128;
        // For (200, 100, 50) the centred chroma is -28 and -78, giving 90.64, 265.33 and 150.30,
        // so 90, 255 (clamped) and 150.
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

INSTANTIATE_TEST_SUITE_P(EachKernel, ExhaustiveKernel, testing::ValuesIn(kernels_here()),
                         [](const testing::TestParamInfo<kernel>& each) { return std::string(kernel_name(each.param)); });

TEST(Exhaustive, ListingOfEveryTripleMatchesPrintf)
{
    const std::vector<std::uint8_t>& in = all_triples();
    std::vector<char> buffer(pixel_listing_buffer_bytes);
    const std::string text = output_of([&](ppm_output& out) { write_pixel_listing(out, in.data(), side, side, buffer.data()); });
    const char* written = text.data();
    const std::size_t size = text.size();
    std::size_t at = 0;
    // The longest line, "255 255 255\n", takes 13 bytes with its terminator.
    char line[16];
    bool same = true;
    // Stops at the first wrong line, since a line of another length would shift all that follow.
    for (std::size_t p = 0; p < in.size() && same; p += 3) {
        const int n = std::snprintf(line, sizeof line, "%d %d %d\n", in[p], in[p + 1], in[p + 2]);
        // The length is tested first, so memcmp never reads past the end of a listing cut short.
        same = at + static_cast<std::size_t>(n) <= size && std::memcmp(written + at, line, static_cast<std::size_t>(n)) == 0;
        EXPECT_TRUE(same) << "line of (" << int(in[p]) << "," << int(in[p + 1]) << "," << int(in[p + 2]) << ")";
        at += static_cast<std::size_t>(n);
    }
    // Catches extra text after the last triple.
    EXPECT_EQ(at, size);
}

}  // namespace
