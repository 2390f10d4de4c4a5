// SPDX-License-Identifier: MIT
// Every kernel of every pixel stage against the reference kernel, byte for
// byte: on all 2^24 sample triples from several starting pixels (so every
// tail length runs), with matrices that take the integer path, its boundary
// cases and the double fallback, and on short rasters that end against an
// unmapped page so that reading or writing past them faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "forward/forward.h"
#include "forward/forward_kernels.h"
#include "inverse/inverse.h"
#include "inverse/inverse_kernels.h"
#include "kernels/integer_matrix.h"
#include "tests/support/bytes.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/streams.h"
#include "tests/support/kernels_here.h"

// The core's names, unqualified.
using namespace luma;

namespace {

struct named_matrix {
    const char* name;
    // Row by row: each three entries are the weights of one output sample, and the name only
    // labels failures.
    double m[9];
};

// The tools' matrices; four-decimal ones with many exact multiples of 1/10000
// and integer weights (the boundary cases); ones outside the integer range or
// not of four-decimal form, which must fall back to doubles. The wide inverse
// one clamps at both ends on the integer path.
const named_matrix forward_matrices[] = {
    {"forward", {0.2989, 0.5886, 0.1145, -0.1687, -0.3312, 0.5, 0.5, -0.4183, -0.0816}},
    {"quarters", {0.25, 0.5, 0.25, -0.25, -0.25, 0.5, 0.5, -0.5, 0.0}},
    {"integer luma", {0.0, 1.0, 0.0, -0.1687, -0.3312, 0.5, 0.5, -0.4183, -0.0816}},
    {"wide", {-0.7, 2.9, -1.3, 3.1, -2.2, 0.45, -3.3, 0.8, 1.7}},
    {"not decimal", {0.29891, 0.5886, 0.1145, -0.1687, -0.3312, 0.5, 0.5, -0.4183, -0.0816}},
};
// In both tables the tools' matrix has to stay first, because the tests pass entry 0 to starts()
// to pick the matrix that gets all sixteen starts. Other tests pick forward matrices by index, so
// reordering changes what they cover. "beyond int16" is named for 3.5 * 10000 = 35000, which is
// more than 32767.
const named_matrix inverse_matrices[] = {
    {"inverse", {1.0, 0.001, 1.4017, 1.0, -0.3437, -0.7142, 1.0, 1.7722, 0.001}},
    {"wide", {-1.1, 2.6, 0.3, 2.2, -0.9, 1.9, -0.4, -3.0, -2.5}},
    {"beyond int16", {1.0, 0.001, 3.5, 1.0, -0.3437, -0.7142, 1.0, 1.7722, 0.001}},
    {"not decimal", {1.0, 0.0012345, 1.4017, 1.0, -0.3437, -0.7142, 1.0, 1.7722, 0.001}},
    // Exact multiples of 1/10000 that the doubles miss where a centred Cb or
    // Cr is not 0: R of (18, 0, 0) is 2 exactly and 1 in doubles, G of
    // (8, 128, 28) 1 and 0; the kernels must see both centred samples.
    {"boundaries off centre", {1.0, 0.01, 0.115, 1.0, -0.3437, 0.07, 1.0, 1.7722, 0.001}},
};

// The first differing pixel of two outputs of `in`, as text, or "".
std::string first_difference(const std::uint8_t* in, const std::uint8_t* have, const std::uint8_t* want,
                             std::size_t pixels)
{
    // Whole pixels are compared, and an empty string means equal, so callers expect "" and a
    // failure prints the pixel itself. Zero pixels also give "". `in` serves only the message, so
    // it must still hold the input samples, not a buffer that was converted in place.
    for (std::size_t i = 0; i < pixels; ++i)
        if (std::memcmp(have + 3 * i, want + 3 * i, 3) != 0) {
            // Even a 20-digit index with nine three-digit samples makes 80 characters, so the text
            // is not cut.
            char text[112];
            std::snprintf(text, sizeof text, "pixel %zu (%d,%d,%d): have (%d,%d,%d), want (%d,%d,%d)", i, in[3 * i],
                          in[3 * i + 1], in[3 * i + 2], have[3 * i], have[3 * i + 1], have[3 * i + 2], want[3 * i],
                          want[3 * i + 1], want[3 * i + 2]);
            return text;
        }
    return "";
}

class EachKernel : public testing::TestWithParam<kernel> {
};

// Starting pixels 0..15 leave every tail length of a 16-pixel kernel (and so
// of an 8-pixel one) on the tools' own matrices; two starts do for the others.
std::vector<std::size_t> starts(const named_matrix& m, const named_matrix& tools)
{
    // The addresses are compared, not the weights, so callers must pass references into the
    // tables; a copy of the tools' matrix would get only two starts. As 2^24 is a multiple of 16,
    // start 3 leaves a tail of 13 pixels for a 16-pixel kernel and of 5 for an 8-pixel one.
    if (&m == &tools)
        return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    return {0, 3};
}

TEST_P(EachKernel, ForwardOfEveryTripleFromEveryStart)
{
    const std::vector<std::uint8_t>& in = all_triples();
    const std::size_t pixels = in.size() / 3;
    std::vector<std::uint8_t> want(in.size()), have(in.size());
    for (const named_matrix& m : forward_matrices) {
        // One reference pass serves every start: with a group of 1 a pixel's result depends on
        // that pixel alone, so the output from a later start must equal the same stretch of
        // `want`. With shared chroma the runs would begin elsewhere and this would not hold.
        lumasplit_rows(kernel::reference, in.data(), want.data(), pixels, 1, 1, m.m);
        for (std::size_t start : starts(m, forward_matrices[0])) {
            // The output goes to the front of `have` whatever the start, so only `in` and `want`
            // are offset in the comparison.
            lumasplit_rows(GetParam(), in.data() + 3 * start, have.data(), pixels - start, 1, 1, m.m);
            EXPECT_EQ(first_difference(in.data() + 3 * start, have.data(), want.data() + 3 * start, pixels - start), "")
                << m.name << " from pixel " << start;
        }
    }
}

TEST_P(EachKernel, InverseOfEveryTripleFromEveryStart)
{
    const std::vector<std::uint8_t>& in = all_triples();
    const std::size_t pixels = in.size() / 3;
    std::vector<std::uint8_t> want(in.size()), have(in.size());
    for (const named_matrix& m : inverse_matrices) {
        // The expected bytes come from the reference function called directly, not through the
        // dispatch that the kernel under test goes through.
        lumamerge_pixels_reference(in.data(), want.data(), pixels, m.m);
        for (std::size_t start : starts(m, inverse_matrices[0])) {
            lumamerge_pixels(GetParam(), in.data() + 3 * start, have.data(), pixels - start, m.m);
            EXPECT_EQ(first_difference(in.data() + 3 * start, have.data(), want.data() + 3 * start, pixels - start), "")
                << m.name << " from pixel " << start;
        }
    }
}

// The one-pass transform and decimation against the two stages one after the
// other, on rows of every colour whose widths leave every tail of a row and
// every place a run of four may end a row (4k to 4k + 3 pixels), where rows
// one after another must not be walked as one.
TEST_P(EachKernel, SharedChromaInOnePassEqualsTheTwoStages)
{
    const std::vector<std::uint8_t>& in = all_triples();
    std::vector<std::uint8_t> full(in.size()), want(in.size()), have(in.size());
    for (const named_matrix* m : {&forward_matrices[0], &forward_matrices[1], &forward_matrices[3]})
        for (std::size_t width : {std::size_t{4096}, std::size_t{4093}, std::size_t{4094}, std::size_t{4087}}) {
            const std::size_t rows = in.size() / 3 / width;
            lumasplit_rows(kernel::reference, in.data(), full.data(), width, rows, 1, m->m);
            for (std::size_t group : {std::size_t{2}, std::size_t{4}}) {
                coldown_rows(kernel::reference, full.data(), want.data(), width, rows, group);
                lumasplit_rows(GetParam(), in.data(), have.data(), width, rows, group, m->m);
                EXPECT_EQ(first_difference(in.data(), have.data(), want.data(), width * rows), "")
                    << m->name << ", " << width << " wide, runs of " << group;
            }
        }
}

TEST_P(EachKernel, ShortRastersAtAPageEnd)
{
    for (std::size_t width = 0; width <= 19; ++width)
        for (std::size_t rows : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
            const std::size_t bytes = 3 * width * rows;
            std::vector<std::uint8_t> in(bytes), want(bytes);
            std::uint32_t seed = 2654435761u * static_cast<std::uint32_t>(width * 8 + rows);
            for (auto& sample : in) {
                seed = seed * 1664525u + 1013904223u;
                sample = static_cast<std::uint8_t>(seed >> 24);
            }
            guarded_buffer src(bytes), dst(bytes);
            if (bytes != 0)
                std::memcpy(src.data(), in.data(), bytes);
            const std::string where = std::to_string(width) + "x" + std::to_string(rows);
            // Groups of 3 are the reference's alone: the chooser must not
            // hand them to a kernel's body.
            for (const named_matrix& m : forward_matrices)
                for (std::size_t group : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4}}) {
                    lumasplit_rows(kernel::reference, in.data(), want.data(), width, rows, group, m.m);
                    lumasplit_rows(GetParam(), src.data(), dst.data(), width, rows, group, m.m);
                    EXPECT_EQ(first_difference(in.data(), dst.data(), want.data(), width * rows), "")
                        << where << " forward " << m.name << ", runs of " << group;
                }
            for (const named_matrix& m : inverse_matrices) {
                lumamerge_pixels_reference(in.data(), want.data(), width * rows, m.m);
                lumamerge_pixels(GetParam(), src.data(), dst.data(), width * rows, m.m);
                EXPECT_EQ(first_difference(in.data(), dst.data(), want.data(), width * rows), "")
                    << where << " inverse " << m.name;
            }
        }
}

// Converting in place gives what converting into another buffer gives.
TEST_P(EachKernel, InPlaceEqualsOutOfPlace)
{
    const std::size_t width = 37, rows = 41;
    std::vector<std::uint8_t> in(3 * width * rows), want(in.size()), here(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<std::uint8_t>(i % 7 == 0 ? 0 : (i * 2654435761u) >> 11);  // some black samples
    for (const named_matrix& m : forward_matrices)
        for (std::size_t group : {std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
            lumasplit_rows(kernel::reference, in.data(), want.data(), width, rows, group, m.m);
            here = in;
            lumasplit_rows(GetParam(), here.data(), here.data(), width, rows, group, m.m);
            EXPECT_EQ(first_difference(in.data(), here.data(), want.data(), width * rows), "")
                << "forward " << m.name << ", runs of " << group;
        }
    for (const named_matrix& m : inverse_matrices) {
        lumamerge_pixels_reference(in.data(), want.data(), width * rows, m.m);
        here = in;
        lumamerge_pixels(GetParam(), here.data(), here.data(), width * rows, m.m);
        EXPECT_EQ(first_difference(in.data(), here.data(), want.data(), width * rows), "") << "inverse " << m.name;
    }
}

// Rows with gaps between them (padded frames): each row as the packed image
// has it, and the gaps untouched.
TEST_P(EachKernel, PaddedRowsEqualPackedRows)
{
    // The strides are in bytes: a row takes 111, the input steps by 116 and the output by 122.
    // They differ so that using one in place of the other shows, and neither is a multiple of 3,
    // so the padding cannot pass for whole pixels.
    const std::size_t width = 37, rows = 13, in_stride = 3 * width + 5, out_stride = 3 * width + 11;
    std::vector<std::uint8_t> packed(3 * width * rows), padded(in_stride * rows);
    for (std::size_t i = 0; i < padded.size(); ++i)
        padded[i] = static_cast<std::uint8_t>(i % 11 == 0 ? 0 : (i * 2654435761u) >> 12);
    // Only the pixels are copied. The gaps in `padded` keep pattern bytes, so a kernel that takes
    // them for samples gives a different result.
    for (std::size_t y = 0; y < rows; ++y)
        std::memcpy(&packed[3 * width * y], &padded[in_stride * y], 3 * width);
    std::vector<std::uint8_t> want(packed.size());
    // `want` is captured by reference, so each call compares with whatever the reference kernel
    // wrote last; fill it before calling check.
    const auto check = [&](const std::vector<std::uint8_t>& out, const std::string& what) {
        for (std::size_t y = 0; y < rows; ++y) {
            EXPECT_EQ(std::memcmp(&out[out_stride * y], &want[3 * width * y], 3 * width), 0) << what << ", row " << y;
            for (std::size_t b = 3 * width; b < out_stride; ++b)
                ASSERT_EQ(out[out_stride * y + b], 0xee) << what << ": the gap after row " << y << " changed";
        }
    };
    for (const named_matrix* m : {&forward_matrices[0], &forward_matrices[1], &forward_matrices[4]})
        for (std::size_t group : {std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
            lumasplit_rows(kernel::reference, packed.data(), want.data(), width, rows, group, m->m);
            // A fresh buffer filled with 0xee for each case, so that a byte written into a gap,
            // the one after the last row included, can be told from an untouched one.
            std::vector<std::uint8_t> out(out_stride * rows, 0xee);
            lumasplit_rows(GetParam(), padded.data(), in_stride, out.data(), out_stride, width, rows, group, m->m);
            check(out, std::string("forward ") + m->name + ", runs of " + std::to_string(group));
        }
    for (const named_matrix& m : inverse_matrices) {
        lumamerge_pixels_reference(packed.data(), want.data(), width * rows, m.m);
        std::vector<std::uint8_t> out(out_stride * rows, 0xee);
        lumamerge_rows(GetParam(), padded.data(), in_stride, out.data(), out_stride, width, rows, m.m);
        check(out, std::string("inverse ") + m.name);
    }
}

// A setup is built once for many calls (on several threads): it keeps its
// own copy of the matrix, and the caller's may be gone.
TEST_P(EachKernel, ASetupNeedsNotTheMatrixItWasBuiltFrom)
{
    const std::vector<std::uint8_t>& in = all_triples();
    const std::size_t pixels = 1 << 16;
    std::vector<std::uint8_t> want(3 * pixels), have(3 * pixels);
    for (std::size_t group : {std::size_t{1}, std::size_t{4}}) {
        double c[9];
        std::memcpy(c, forward_matrix, sizeof c);
        const lumasplit_setup s = lumasplit_setup_for(GetParam(), c, group);
        std::fill(std::begin(c), std::end(c), 0.0);
        lumasplit_rows(kernel::reference, in.data(), want.data(), pixels, 1, group, forward_matrix);
        lumasplit_rows(s, in.data(), 3 * pixels, have.data(), 3 * pixels, pixels, 1);
        EXPECT_EQ(first_difference(in.data(), have.data(), want.data(), pixels), "") << "forward, runs of " << group;
    }
    double d[9];
    std::memcpy(d, inverse_matrix, sizeof d);
    const lumamerge_setup s = lumamerge_setup_for(GetParam(), d);
    std::fill(std::begin(d), std::end(d), 0.0);
    lumamerge_pixels_reference(in.data(), want.data(), pixels, inverse_matrix);
    lumamerge_pixels(s, in.data(), have.data(), pixels);
    EXPECT_EQ(first_difference(in.data(), have.data(), want.data(), pixels), "") << "inverse";
}

INSTANTIATE_TEST_SUITE_P(Kernels, EachKernel, testing::ValuesIn(kernels_here()),
                         [](const testing::TestParamInfo<kernel>& each) { return std::string(kernel_name(each.param)); });

// The vector kernels divide by 10000 with one float product: every
// numerator they may meet must truncate to its exact quotient.
TEST(IntegerForm, FloatQuotientIsExactForEveryNumerator)
{
    std::size_t wrong = 0;
    // The critical numerators lie around multiples of 10000: 9999 must give 0 and 10000 must give
    // 1. A scale slightly too small turns the second into 0, one too large turns the first into 1.
    // The range follows decimal_numerator_limit, so raising the limit extends the proof too.
    for (std::int32_t n = 0; n < decimal_numerator_limit; ++n) {
        const auto q = static_cast<std::int32_t>(static_cast<float>(n) * decimal_quotient_scale);
        if (q != n / 10000 && wrong++ < 5)
            ADD_FAILURE() << "numerator " << n << ": quotient " << q;
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(IntegerForm, RecognisesFourDecimalWeightsOnly)
{
    // A weight must be exactly the double nearest to a four-decimal number, so even the
    // neighbouring double is refused. Its magnitude times 10000 must fit 16 signed bits: 3.2767
    // gives 32767 and is accepted, 3.2768 gives 32768 and is not. NaN and infinity have no integer
    // form.
    const struct {
        const char* name;
        double m[9];
        bool usable;
    } cases[] = {
        {"forward", {0.2989, 0.5886, 0.1145, -0.1687, -0.3312, 0.5, 0.5, -0.4183, -0.0816}, true},
        {"inverse", {1.0, 0.001, 1.4017, 1.0, -0.3437, -0.7142, 1.0, 1.7722, 0.001}, true},
        {"five decimals", {0.29891, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"one ulp off", {0.2989 + 5.551115123125783e-17, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"3.2767 is the largest", {3.2767, -3.2767, 0, 0, 0, 0, 0, 0, 0}, true},
        {"3.2768", {3.2768, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"not a number", {0, __builtin_nan(""), 0, 0, 0, 0, 0, 0, 0}, false},
        {"infinite", {0, 0, __builtin_inf(), 0, 0, 0, 0, 0, 0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(integer_form(c.m).usable, c.usable) << c.name;
    const integer_matrix f = integer_form(forward_matrix);
    // The integers are the weights times 10000: 0.2989 becomes 2989 and -0.0816 becomes -816.
    EXPECT_EQ(f.k[0], 2989);
    EXPECT_EQ(f.k[8], -816);
    const integer_matrix i = integer_form(inverse_matrix);
    // The flags go by input sample, that is by column, not by row. A product with 1.0 is exact in
    // doubles, whereas the Cb and Cr columns hold weights such as 0.001 and 1.4017 that binary
    // cannot represent.
    EXPECT_FALSE(i.inexact[0]) << "Y is weighed by 1.0 in every row";
    EXPECT_TRUE(i.inexact[1] && i.inexact[2]);
    EXPECT_TRUE(lumasplit_integer_form(forward_matrix).usable);
    // Pure green alone already gives 2.9 * 255 = 739.5 in the first row, and -3.3 is also beyond
    // the 3.2767 accepted above.
    const double wide[9] = {-0.7, 2.9, -1.3, 3.1, -2.2, 0.45, -3.3, 0.8, 1.7};
    EXPECT_FALSE(lumasplit_integer_form(wide).usable) << "its values leave 0..255";
}

TEST(KernelChoice, TheChosenKernelRunsHereAndIsTheFastest)
{
    EXPECT_TRUE(kernel_runs_here(kernel_chosen()));
    EXPECT_NE(kernel_chosen(), kernel::reference);
    // AVX-512 is asked about first because CPUs that have it run AVX2 as well; in the other order
    // the test would demand the slower kernel there.
    if (kernel_runs_here(kernel::avx512)) {
        EXPECT_EQ(kernel_chosen(), kernel::avx512);
    } else if (kernel_runs_here(kernel::avx2)) {
        EXPECT_EQ(kernel_chosen(), kernel::avx2);
    }
}

TEST(FastListing, ShortRastersAtAPageEndMatchPrintf)
{
    for (int width = 0; width <= 9; ++width) {
        const int height = 3;
        const std::size_t bytes = 3 * static_cast<std::size_t>(width) * height;
        // The samples end at the guard page, so a listing that loads more than the last pixel's
        // three bytes faults.
        guarded_buffer rgb(bytes);
        std::string want;
        // Mixes one-digit samples with ones of two or three digits so that line lengths vary: the
        // first three bytes come out as 0, 102 and 199.
        for (std::size_t i = 0; i < bytes; ++i)
            rgb.data()[i] = static_cast<std::uint8_t>((i * 97 + 5) % 256 < 64 ? i % 10 : (i * 97 + 5) % 256);
        for (std::size_t i = 0; i < bytes; i += 3) {
            char line[16];
            // snprintf fills `line` before append reads it, and its return value leaves out the
            // terminator, so no zero byte gets into the expected text.
            want.append(line, static_cast<std::size_t>(std::snprintf(line, sizeof line, "%d %d %d\n", rgb.data()[i],
                                                                     rgb.data()[i + 1], rgb.data()[i + 2])));
        }
        std::vector<char> buffer(pixel_listing_buffer_bytes);
        const std::string text =
            output_of([&](ppm_output& out) { write_pixel_listing(out, rgb.data(), width, height, buffer.data()); });
        EXPECT_EQ(text, want) << "width " << width;
    }
}

}  // namespace
