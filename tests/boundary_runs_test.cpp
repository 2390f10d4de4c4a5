// SPDX-License-Identifier: MIT
// The colours whose double evaluation truncates below their exact value (a
// numerator that is a multiple of 10000, rounded just short of it) are where
// an integer kernel must defer to doubles. The image of all colours in scan
// order never puts one of them inside a run of shared chroma after another
// colour, nor converts in place; these images do: each such colour of each
// transform at every place of a run of 2 and of 4 and of a kernel's step,
// among a colour whose every product is exact or an ordinary one, converted
// into another buffer and in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "forward/forward.h"
#include "forward/forward_kernels.h"
#include "inverse/inverse.h"
#include "inverse/inverse_kernels.h"
#include "tests/support/kernels_here.h"

using namespace luma;

namespace {

// Written from the formulas, not from the kernels: the exact numerator of
// each output sample from the four-decimal weights (plus its offset, times
// 10000), and the sample that its double evaluation gives.
struct exact_and_evaluated {
    long numerator[3];
    int evaluated[3];
};

int clamped(double v)
{
    return v > 255.0 ? 255 : v < 0.0 ? 0 : static_cast<int>(v);
}

// A matrix's weights as the integers k/10000 that they stand for.
struct integer_weights {
    long k[9];
    explicit integer_weights(const double m[9])
    {
        for (int i = 0; i < 9; ++i)
            k[i] = std::lround(m[i] * 10000);
    }
};

exact_and_evaluated forward_of(int r, int g, int b)
{
    static const integer_weights w(forward_matrix);
    const double* c = forward_matrix;
    const double R = r, G = g, B = b;
    const double evaluated[3] = {(R * c[0] + G * c[1]) + B * c[2], ((R * c[3] + G * c[4]) + B * c[5]) + 128.0,
                                 ((R * c[6] + G * c[7]) + B * c[8]) + 128.0};
    exact_and_evaluated e{};
    for (int row = 0; row < 3; ++row) {
        e.numerator[row] = w.k[3 * row] * r + w.k[3 * row + 1] * g + w.k[3 * row + 2] * b + (row == 0 ? 0 : 1280000);
        e.evaluated[row] = static_cast<int>(evaluated[row]);
    }
    return e;
}

// With Cb and Cr less 128, and the clamp to 0..255.
exact_and_evaluated inverse_of(int y, int cb, int cr)
{
    static const integer_weights w(inverse_matrix);
    const double* d = inverse_matrix;
    const double Y = y, Cb = cb - 128, Cr = cr - 128;
    exact_and_evaluated e{};
    for (int row = 0; row < 3; ++row) {
        e.numerator[row] = w.k[3 * row] * y + w.k[3 * row + 1] * (cb - 128) + w.k[3 * row + 2] * (cr - 128);
        e.evaluated[row] = clamped((Y * d[3 * row] + Cb * d[3 * row + 1]) + Cr * d[3 * row + 2]);
    }
    return e;
}

// The colours where a numerator is a multiple of 10000 that the doubles
// miss, so that the integers alone would give another sample; found once
// for each transform.
const std::vector<std::uint8_t>& colours_short_of_an_integer(exact_and_evaluated (*of)(int, int, int))
{
    static std::map<exact_and_evaluated (*)(int, int, int), std::vector<std::uint8_t>> found_for;
    const auto [at, fresh] = found_for.try_emplace(of);
    std::vector<std::uint8_t>& found = at->second;
    for (int s0 = 0; fresh && s0 < 256; ++s0)
        for (int s1 = 0; s1 < 256; ++s1)
            for (int s2 = 0; s2 < 256; ++s2) {
                const exact_and_evaluated e = of(s0, s1, s2);
                bool short_of = false;
                for (int row = 0; row < 3; ++row) {
                    const long n = e.numerator[row];
                    short_of |= n % 10000 == 0 && e.evaluated[row] != std::clamp(n / 10000, 0L, 255L);
                }
                if (short_of)
                    found.insert(found.end(), {static_cast<std::uint8_t>(s0), static_cast<std::uint8_t>(s1),
                                               static_cast<std::uint8_t>(s2)});
            }
    return found;
}

void split(kernel k, const std::uint8_t* in, std::uint8_t* out, std::size_t width, std::size_t rows,
           std::size_t group)
{
    lumasplit_rows(k, in, out, width, rows, group, forward_matrix);
}

void merge(kernel k, const std::uint8_t* in, std::uint8_t* out, std::size_t width, std::size_t rows, std::size_t)
{
    lumamerge_pixels(k, in, out, width * rows, inverse_matrix);
}

// A transform with runs of `group` pixels that share chroma (1: none), its
// definition and its kernels, and two fillers around its boundary colours:
// one whose every product is exact and one ordinary, neither on a boundary.
struct transform_case {
    const char* name;
    std::size_t group;
    exact_and_evaluated (*of)(int, int, int);
    void (*convert)(kernel, const std::uint8_t* in, std::uint8_t* out, std::size_t width, std::size_t rows,
                    std::size_t group);
    std::uint8_t fillers[2][3];
};

const transform_case cases[] = {
    {"forward 4:4:4", 1, forward_of, split, {{0, 0, 0}, {200, 100, 50}}},
    {"forward 4:2:2", 2, forward_of, split, {{0, 0, 0}, {200, 100, 50}}},
    {"forward 4:1:1", 4, forward_of, split, {{0, 0, 0}, {200, 100, 50}}},
    {"inverse", 1, inverse_of, merge, {{90, 128, 128}, {200, 100, 50}}},
};

// Runs of `group` pixels (2 where there is no sharing, so that each colour
// also follows a filler): every boundary colour at every place of a run,
// the other places one filler or the other.
std::vector<std::uint8_t> boundary_runs(const transform_case& t)
{
    const std::vector<std::uint8_t>& colours = colours_short_of_an_integer(t.of);
    const std::size_t run = t.group == 1 ? 2 : t.group;
    std::vector<std::uint8_t> image;
    for (std::size_t i = 0; i < colours.size(); i += 3)
        for (const auto& filler : t.fillers)
            for (std::size_t place = 0; place < run; ++place)
                for (std::size_t p = 0; p < run; ++p)
                    image.insert(image.end(), p == place ? &colours[i] : filler, (p == place ? &colours[i] : filler) + 3);
    return image;
}

TEST(BoundaryRuns, TheColoursAreThere)
{
    // Without them the other tests would prove nothing.
    for (const transform_case& t : cases)
        EXPECT_GT(colours_short_of_an_integer(t.of).size() / 3, 100u) << t.name;
}

// What the transform gives from its definition: each pixel's own samples,
// except that with shared chroma a pixel takes Cb and Cr from the first
// pixel of its run in its row.
std::vector<std::uint8_t> expected(const transform_case& t, const std::vector<std::uint8_t>& in, std::size_t width,
                                   std::size_t rows)
{
    std::vector<std::uint8_t> out(3 * width * rows);
    for (std::size_t p = 0; p < width * rows; ++p) {
        const std::size_t first = p - (p % width) % t.group;
        const exact_and_evaluated own = t.of(in[3 * p], in[3 * p + 1], in[3 * p + 2]);
        const exact_and_evaluated shared = t.of(in[3 * first], in[3 * first + 1], in[3 * first + 2]);
        out[3 * p] = static_cast<std::uint8_t>(own.evaluated[0]);
        for (std::size_t i = 1; i < 3; ++i)
            out[3 * p + i] = static_cast<std::uint8_t>((t.group == 1 ? own : shared).evaluated[i]);
    }
    return out;
}

// The first sample of `got` that is not as defined for `in`, as text, or "".
std::string first_wrong(const transform_case& t, const std::vector<std::uint8_t>& in,
                        const std::vector<std::uint8_t>& got, std::size_t width, std::size_t rows)
{
    const std::vector<std::uint8_t> want = expected(t, in, width, rows);
    for (std::size_t i = 0; i < want.size(); ++i)
        if (got[i] != want[i]) {
            const std::size_t p = i / 3;
            return "pixel " + std::to_string(p) + " (" + std::to_string(in[3 * p]) + ", "
                   + std::to_string(in[3 * p + 1]) + ", " + std::to_string(in[3 * p + 2]) + ") sample "
                   + std::to_string(i % 3) + " is " + std::to_string(got[i]) + ", not " + std::to_string(want[i]);
        }
    return "";
}

class BoundaryRunsKernel : public ::testing::TestWithParam<kernel> {};

TEST_P(BoundaryRunsKernel, EveryPixelOfEveryRunIsAsDefined)
{
    for (const transform_case& t : cases) {
        const std::vector<std::uint8_t> runs = boundary_runs(t);
        // One long row from each start a whole number of runs apart below
        // 16, so that each colour meets every place of the kernels' steps
        // of 8 and 16 at every place of its run, and the rows end at every
        // place of a step; and rows of 12 pixels, shorter than a step.
        struct layout {
            std::size_t start, width;
        };
        std::vector<layout> layouts;
        for (std::size_t start = 0; start < 16; start += t.group)
            layouts.push_back({start, runs.size() / 3 - start});
        layouts.push_back({0, 12});
        for (const layout& l : layouts) {
            const std::vector<std::uint8_t> in(runs.begin() + static_cast<std::ptrdiff_t>(3 * l.start), runs.end());
            const std::size_t rows = in.size() / 3 / l.width;
            const std::string where =
                std::string(t.name) + ", from pixel " + std::to_string(l.start) + ", width " + std::to_string(l.width);
            std::vector<std::uint8_t> got(3 * l.width * rows);
            t.convert(GetParam(), in.data(), got.data(), l.width, rows, t.group);
            EXPECT_EQ(first_wrong(t, in, got, l.width, rows), "") << where;
            // In place, as the tools convert: the kernels' stores cover the
            // samples that the doubles still need.
            got.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(got.size()));
            t.convert(GetParam(), got.data(), got.data(), l.width, rows, t.group);
            EXPECT_EQ(first_wrong(t, in, got, l.width, rows), "") << where << ", in place";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachKernel, BoundaryRunsKernel, ::testing::ValuesIn(kernels_here()),
                         [](const ::testing::TestParamInfo<kernel>& each) { return std::string(kernel_name(each.param)); });

}  // namespace
