// SPDX-License-Identifier: MIT
// Every pixel-listing kernel, the snprintf reference too, against the text
// printf gives, written out digit by digit: on all 2^24 triples, sliced so
// that every leftover length after the vector blocks runs, and on short
// rasters whose input and output both end against an unmapped page, so that
// reading or writing past them faults.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "inverse/listing_kernels.h"
#include "tests/support/bytes.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/kernels_here.h"

// The core's names, unqualified.
using namespace luma;

namespace {

// What printf("%d %d %d\n") writes for the pixels, written out digit by
// digit rather than by printf, so that the reference kernel (which calls
// snprintf) is held to an expectation of its own.
std::string printf_lines(const std::uint8_t* rgb, std::size_t pixels)
{
    std::string text;
    text.reserve(12 * pixels);
    for (std::size_t i = 0; i < 3 * pixels; ++i) {
        const int v = rgb[i];
        if (v >= 100)
            text.push_back(static_cast<char>('0' + v / 100));
        if (v >= 10)
            text.push_back(static_cast<char>('0' + v / 10 % 10));
        text.push_back(static_cast<char>('0' + v % 10));
        text.push_back(i % 3 == 2 ? '\n' : ' ');
    }
    return text;
}

TEST(ListingExpectation, IsWhatPrintfWrites)
{
    for (int v = 0; v < 256; ++v) {
        const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(255 - v),
                                     static_cast<std::uint8_t>(v / 3)};
        char line[16];
        const int n = std::snprintf(line, sizeof line, "%d %d %d\n", rgb[0], rgb[1], rgb[2]);
        EXPECT_EQ(printf_lines(rgb, 1), std::string(line, static_cast<std::size_t>(n))) << "value " << v;
    }
}

// The first line where `have` departs from `want`, as text, or "".
std::string first_difference(const std::string& have, const std::string& want)
{
    std::size_t at = 0;
    while (at < have.size() && at < want.size() && have[at] == want[at])
        ++at;
    if (at == have.size() && at == want.size())
        return "";
    const std::size_t line = want.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = line == std::string::npos || at == 0 ? 0 : line + 1;
    return "from byte " + std::to_string(from) + ": have \"" + have.substr(from, 24) + "\", want \""
           + want.substr(from, 24) + "\" (" + std::to_string(have.size()) + " bytes, want "
           + std::to_string(want.size()) + ")";
}

// All 2^24 triples in order, and their listing.
struct every_triple {
    std::vector<std::uint8_t> rgb;
    std::string lines;
};

const every_triple& every_line()
{
    static const every_triple all = [] {
        every_triple t;
        t.rgb = all_triples();
        t.lines = printf_lines(t.rgb.data(), 1u << 24);
        return t;
    }();
    return all;
}

class ListingKernel : public testing::TestWithParam<kernel> {
protected:
    std::string format(const std::uint8_t* rgb, std::size_t pixels, char* out) const
    {
        return std::string(out, format_pixel_lines(GetParam(), rgb, pixels, out));
    }
};

// From several first pixels (so each triple meets several places in a block
// of 16 and in a vector of 16 samples), through calls of 1000 to 1036 pixels,
// so that every remainder modulo 16 is left for the scalar tail.
TEST_P(ListingKernel, EveryTripleMatchesPrintf)
{
    const every_triple& all = every_line();
    const std::size_t pixels = all.rgb.size() / 3;
    std::vector<char> out(pixel_lines_capacity(1036));
    for (const std::size_t first : {std::size_t{0}, std::size_t{5}, std::size_t{11}}) {
        std::size_t text_at = 0;
        for (std::size_t p = 0; p < first; ++p)
            text_at = all.lines.find('\n', text_at) + 1;
        std::size_t failures = 0;
        for (std::size_t at = first, call = 0; at < pixels && failures < 5; ++call) {
            const std::size_t n = std::min(pixels - at, 1000 + call % 37);
            std::size_t text_end = text_at;
            for (std::size_t p = 0; p < n; ++p)
                text_end = all.lines.find('\n', text_end) + 1;
            const std::string have = format(all.rgb.data() + 3 * at, n, out.data());
            const std::string difference = first_difference(have, all.lines.substr(text_at, text_end - text_at));
            if (!difference.empty()) {
                ++failures;
                ADD_FAILURE() << n << " pixels from pixel " << at << ": " << difference;
            }
            at += n;
            text_at = text_end;
        }
    }
}

// Up to three blocks and every tail, on rasters of long lines (whose text
// fills the whole room), of short lines, of long lines that end in short ones
// (so that the last stores, which run past the text, reach the end of the
// room), and of random samples.
TEST_P(ListingKernel, ShortRastersAtAPageEndMatchPrintf)
{
    const struct {
        const char* name;
        std::uint8_t (*sample)(std::size_t i, std::size_t samples);
    } fills[] = {
        {"all 255", [](std::size_t, std::size_t) -> std::uint8_t { return 255; }},
        {"single digits", [](std::size_t i, std::size_t) { return static_cast<std::uint8_t>(i * 7 % 10); }},
        {"long, then short at the end",
         [](std::size_t i, std::size_t samples) { return static_cast<std::uint8_t>(i + 5 < samples ? 200 - i % 100 : i % 10); }},
        {"random", [](std::size_t i, std::size_t) { return static_cast<std::uint8_t>((i * 2654435761u) >> 13); }},
    };
    for (const auto& fill : fills)
        for (std::size_t pixels = 0; pixels <= 50; ++pixels) {
            const std::size_t samples = 3 * pixels;
            guarded_buffer rgb(samples);
            for (std::size_t i = 0; i < samples; ++i)
                rgb.data()[i] = fill.sample(i, samples);
            guarded_buffer out(pixel_lines_capacity(pixels));
            const std::string want = printf_lines(rgb.data(), pixels);
            EXPECT_EQ(first_difference(format(rgb.data(), pixels, reinterpret_cast<char*>(out.data())), want), "")
                << fill.name << ", " << pixels << " pixels";
        }
}

INSTANTIATE_TEST_SUITE_P(EachKernel, ListingKernel, testing::ValuesIn(kernels_here()),
                         [](const testing::TestParamInfo<kernel>& each) { return std::string(kernel_name(each.param)); });

}  // namespace
