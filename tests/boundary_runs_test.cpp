// SPDX-License-Identifier: MIT
// The colours whose double evaluation truncates below their exact value (a
// numerator that is a multiple of 10000, rounded just short of it) are where
// an integer kernel must defer to doubles. The image of all colours in scan
// order never puts one of them inside a run of shared chroma after another
// colour; this image does: each such colour at every place of a run of 2 and
// of 4, among black (which alone keeps a block exact) or an ordinary colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "forward/forward.h"
#include "forward/forward_kernels.h"

using namespace luma;

namespace {

// Written from the formulas, not from the kernels: the exact numerator from
// the four-decimal weights, against the double evaluation in its order.
std::vector<std::uint8_t> colours_short_of_an_integer()
{
    const double* c = forward_matrix;
    long k[9];
    for (int i = 0; i < 9; ++i)
        k[i] = std::lround(c[i] * 10000);
    std::vector<std::uint8_t> found;
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                const double R = r, G = g, B = b;
                const double evaluated[3] = {(R * c[0] + G * c[1]) + B * c[2],
                                             ((R * c[3] + G * c[4]) + B * c[5]) + 128.0,
                                             ((R * c[6] + G * c[7]) + B * c[8]) + 128.0};
                bool short_of = false;
                for (int row = 0; row < 3; ++row) {
                    const long n = k[3 * row] * r + k[3 * row + 1] * g + k[3 * row + 2] * b + (row == 0 ? 0 : 1280000);
                    short_of |= n % 10000 == 0 && static_cast<long>(evaluated[row]) != n / 10000;
                }
                if (short_of)
                    found.insert(found.end(), {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                               static_cast<std::uint8_t>(b)});
            }
    return found;
}

// Runs of `group` pixels: every such colour at every place of a run, the
// other places black or an ordinary colour.
std::vector<std::uint8_t> boundary_runs(std::size_t group)
{
    static const std::vector<std::uint8_t> colours = colours_short_of_an_integer();
    const std::uint8_t fillers[2][3] = {{0, 0, 0}, {200, 100, 50}};
    std::vector<std::uint8_t> image;
    for (std::size_t i = 0; i < colours.size(); i += 3)
        for (const auto& filler : fillers)
            for (std::size_t place = 0; place < group; ++place)
                for (std::size_t p = 0; p < group; ++p)
                    image.insert(image.end(), p == place ? &colours[i] : filler, (p == place ? &colours[i] : filler) + 3);
    return image;
}

TEST(BoundaryRuns, TheColoursAreThere)
{
    // Without them the other tests would prove nothing.
    EXPECT_GT(colours_short_of_an_integer().size() / 3, 100u);
}

// What the transform with shared chroma gives, from its definition: Y of
// every pixel, Cb and Cr of the first pixel of its run in its row.
std::vector<std::uint8_t> expected(const std::vector<std::uint8_t>& rgb, std::size_t width, std::size_t rows,
                                   std::size_t group)
{
    const double* c = forward_matrix;
    std::vector<std::uint8_t> out(3 * width * rows);
    for (std::size_t p = 0; p < width * rows; ++p) {
        const std::size_t first = p - (p % width) % group;
        const double R = rgb[3 * p], G = rgb[3 * p + 1], B = rgb[3 * p + 2];
        const double r = rgb[3 * first], g = rgb[3 * first + 1], b = rgb[3 * first + 2];
        out[3 * p] = static_cast<std::uint8_t>(static_cast<int>((R * c[0] + G * c[1]) + B * c[2]));
        out[3 * p + 1] = static_cast<std::uint8_t>(static_cast<int>(((r * c[3] + g * c[4]) + b * c[5]) + 128.0));
        out[3 * p + 2] = static_cast<std::uint8_t>(static_cast<int>(((r * c[6] + g * c[7]) + b * c[8]) + 128.0));
    }
    return out;
}

class BoundaryRunsKernel : public ::testing::TestWithParam<kernel> {};

TEST_P(BoundaryRunsKernel, EveryPixelOfEveryRunIsAsDefined)
{
    if (!kernel_runs_here(GetParam()))
        GTEST_SKIP() << kernel_name(GetParam()) << " does not run on this CPU";
    for (const std::size_t group : {std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
        const std::vector<std::uint8_t> rgb = boundary_runs(group == 1 ? 2 : group);
        const std::size_t pixels = rgb.size() / 3;
        // One long row, and rows of 12 pixels, so that each colour meets
        // other places in the kernels' blocks.
        for (const std::size_t width : {pixels, std::size_t{12}}) {
            const std::size_t rows = pixels / width;
            const std::size_t bytes = 3 * width * rows;
            const std::vector<std::uint8_t> want = expected(rgb, width, rows, group);
            std::vector<std::uint8_t> got(bytes);
            lumasplit_rows(GetParam(), rgb.data(), got.data(), width, rows, group, forward_matrix);
            for (std::size_t i = 0; i < bytes; ++i)
                if (got[i] != want[i]) {
                    const std::size_t p = i / 3;
                    ADD_FAILURE() << "group " << group << ", width " << width << ": pixel " << p << " ("
                                  << int(rgb[3 * p]) << ", " << int(rgb[3 * p + 1]) << ", " << int(rgb[3 * p + 2])
                                  << ") sample " << i % 3 << " is " << int(got[i]) << ", not " << int(want[i]);
                    break;
                }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachKernel, BoundaryRunsKernel, ::testing::ValuesIn(kernels_built),
                         [](const ::testing::TestParamInfo<kernel>& each) { return std::string(kernel_name(each.param)); });

}  // namespace
