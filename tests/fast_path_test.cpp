// SPDX-License-Identifier: MIT
// Every colour-transform kernel, each forced in turn, against the reference
// kernel byte for byte: on all 2^24 triples, and on short rasters that end
// against an unmapped page so that reading or writing past them faults.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "forward/forward.h"
#include "forward/forward_kernels.h"
#include "inverse/inverse.h"
#include "inverse/inverse_kernels.h"
#include "tests/support/streams.h"

namespace {

enum class path { reference, portable, sse2, avx2 };

const char* name(path p)
{
    switch (p) {
    case path::reference: return "reference";
    case path::portable: return "portable";
    case path::sse2: return "sse2";
    case path::avx2: return "avx2";
    }
    return "?";
}

bool available(path p)
{
#if defined(LUMA_X86_KERNELS)
    return p != path::avx2 || __builtin_cpu_supports("avx2");
#else
    return p == path::reference || p == path::portable;
#endif
}

void forward_kernel(path p, const std::uint8_t* in, std::uint8_t* out, std::size_t pixels, const double* m)
{
    switch (p) {
    case path::reference: lumasplit_pixels_reference(in, out, pixels, m); return;
    case path::portable: lumasplit_pixels_portable(in, out, pixels, m); return;
#if defined(LUMA_X86_KERNELS)
    case path::sse2: lumasplit_pixels_sse2(in, out, pixels, m); return;
    case path::avx2: lumasplit_pixels_avx2(in, out, pixels, m); return;
#else
    default: FAIL() << "no such kernel here";
#endif
    }
}

void inverse_kernel(path p, const std::uint8_t* in, std::uint8_t* out, std::size_t pixels, const double* m)
{
    switch (p) {
    case path::reference: lumamerge_pixels_reference(in, out, pixels, m); return;
    case path::portable: lumamerge_pixels_portable(in, out, pixels, m); return;
#if defined(LUMA_X86_KERNELS)
    case path::sse2: lumamerge_pixels_sse2(in, out, pixels, m); return;
    case path::avx2: lumamerge_pixels_avx2(in, out, pixels, m); return;
#else
    default: FAIL() << "no such kernel here";
#endif
    }
}

// The standard matrices, and ones that drive every value far outside 0..255,
// so that the forward kernels must keep low bytes of negative and large
// integers and the inverse ones clamp at both ends.
const double wide_forward[9] = {-0.7, 2.9, -1.3, 3.1, -2.2, 0.45, -3.3, 0.8, 1.7};
const double wide_inverse[9] = {-1.1, 2.6, 0.3, 2.2, -0.9, 1.9, -0.4, -3.0, -2.5};

const std::vector<std::uint8_t>& all_triples()
{
    static const std::vector<std::uint8_t> triples = [] {
        std::vector<std::uint8_t> t(3u << 24);
        for (std::uint32_t i = 0; i < (1u << 24); ++i) {
            t[3 * i] = static_cast<std::uint8_t>(i >> 16);
            t[3 * i + 1] = static_cast<std::uint8_t>(i >> 8);
            t[3 * i + 2] = static_cast<std::uint8_t>(i);
        }
        return t;
    }();
    return triples;
}

// The first differing pixel of two outputs of `in`, as text, or "".
std::string first_difference(const std::vector<std::uint8_t>& in, const std::uint8_t* have, const std::uint8_t* want,
                             std::size_t pixels)
{
    for (std::size_t i = 0; i < pixels; ++i)
        if (std::memcmp(have + 3 * i, want + 3 * i, 3) != 0) {
            char text[96];
            std::snprintf(text, sizeof text, "pixel %zu (%d,%d,%d): have (%d,%d,%d), want (%d,%d,%d)", i, in[3 * i],
                          in[3 * i + 1], in[3 * i + 2], have[3 * i], have[3 * i + 1], have[3 * i + 2], want[3 * i],
                          want[3 * i + 1], want[3 * i + 2]);
            return text;
        }
    return "";
}

class FastPath : public testing::TestWithParam<path> {
protected:
    void SetUp() override
    {
        if (!available(GetParam()))
            GTEST_SKIP() << name(GetParam()) << " is not supported by this CPU";
    }

    // Runs the path's kernel and the reference on `in` from src and into dst
    // (which may be guarded copies) and returns the first difference.
    std::string compare(bool inverse, const double* m, const std::vector<std::uint8_t>& in,
                        const std::uint8_t* src, std::uint8_t* dst) const
    {
        const std::size_t pixels = in.size() / 3;
        std::vector<std::uint8_t> want(in.size());
        if (inverse) {
            lumamerge_pixels_reference(in.data(), want.data(), pixels, m);
            inverse_kernel(GetParam(), src, dst, pixels, m);
        } else {
            lumasplit_pixels_reference(in.data(), want.data(), pixels, m);
            forward_kernel(GetParam(), src, dst, pixels, m);
        }
        return first_difference(in, dst, want.data(), pixels);
    }

    std::string compare_exhaustive(bool inverse, const double* m) const
    {
        const std::vector<std::uint8_t>& in = all_triples();
        std::vector<std::uint8_t> have(in.size());
        return compare(inverse, m, in, in.data(), have.data());
    }
};

TEST_P(FastPath, ForwardOfEveryTriple)
{
    EXPECT_EQ(compare_exhaustive(false, forward_matrix), "");
    EXPECT_EQ(compare_exhaustive(false, wide_forward), "");
}

TEST_P(FastPath, InverseOfEveryTriple)
{
    EXPECT_EQ(compare_exhaustive(true, inverse_matrix), "");
    EXPECT_EQ(compare_exhaustive(true, wide_inverse), "");
}

// `bytes` usable bytes that end exactly where an inaccessible page begins.
class guarded_buffer {
public:
    explicit guarded_buffer(std::size_t bytes)
    {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        span_ = (bytes + page - 1) / page * page + page;
        void* p = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        base_ = static_cast<std::uint8_t*>(p);
        mprotect(base_ + span_ - page, page, PROT_NONE);
        data_ = base_ + span_ - page - bytes;
    }
    ~guarded_buffer() { munmap(base_, span_); }
    guarded_buffer(const guarded_buffer&) = delete;
    guarded_buffer& operator=(const guarded_buffer&) = delete;
    std::uint8_t* data() const { return data_; }

private:
    std::uint8_t* base_;
    std::uint8_t* data_;
    std::size_t span_;
};

TEST_P(FastPath, ShortRastersAtAPageEnd)
{
    for (int width = 0; width <= 9; ++width)
        for (int height : {1, 2, 3, 5}) {
            const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
            std::vector<std::uint8_t> in(3 * pixels);
            std::uint32_t seed = 2654435761u * static_cast<std::uint32_t>(width * 8 + height);
            for (auto& sample : in) {
                seed = seed * 1664525u + 1013904223u;
                sample = static_cast<std::uint8_t>(seed >> 24);
            }
            char where[32];
            std::snprintf(where, sizeof where, "%dx%d", width, height);
            const struct {
                bool inverse;
                const double* m;
            } runs[] = {{false, forward_matrix}, {false, wide_forward}, {true, inverse_matrix}, {true, wide_inverse}};
            for (const auto& run : runs) {
                guarded_buffer src(in.size()), dst(in.size());
                if (!in.empty())
                    std::memcpy(src.data(), in.data(), in.size());
                EXPECT_EQ(compare(run.inverse, run.m, in, src.data(), dst.data()), "") << where;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(EachKernel, FastPath, testing::Values(path::reference, path::portable, path::sse2, path::avx2),
                         [](const testing::TestParamInfo<path>& each) { return std::string(name(each.param)); });

// Every decimator path on rows with and without a partial last block of 16
// pixels, ending at a page end, against the plain loops.
TEST(FastDecimation, EveryPathAtEveryWidthAgainstThePlainLoops)
{
    using rows_kernel = void (*)(std::uint8_t*, std::size_t, std::size_t);
    struct decimator {
        const char* name;
        rows_kernel reference, fast;
    };
    std::vector<decimator> paths = {{"422 chosen", coldown_422_rows_reference, coldown_422_rows},
                                    {"411 chosen", coldown_411_rows_reference, coldown_411_rows}};
#if defined(LUMA_X86_KERNELS)
    paths.push_back({"422 sse2", coldown_422_rows_reference, coldown_422_rows_sse2});
    paths.push_back({"411 sse2", coldown_411_rows_reference, coldown_411_rows_sse2});
    if (__builtin_cpu_supports("avx2")) {
        paths.push_back({"422 avx2", coldown_422_rows_reference, coldown_422_rows_avx2});
        paths.push_back({"411 avx2", coldown_411_rows_reference, coldown_411_rows_avx2});
    } else {
        std::printf("the AVX2 decimators are not run: this CPU lacks AVX2\n");
    }
#endif
    for (const decimator& d : paths)
        for (std::size_t width = 0; width <= 40; ++width)
            for (std::size_t rows : {std::size_t{1}, std::size_t{3}}) {
                const std::size_t bytes = 3 * width * rows;
                std::vector<std::uint8_t> want(bytes);
                for (std::size_t i = 0; i < bytes; ++i)
                    want[i] = static_cast<std::uint8_t>(i * 7 + 3);
                guarded_buffer have(bytes);
                if (bytes != 0)
                    std::memcpy(have.data(), want.data(), bytes);
                d.reference(want.data(), width, rows);
                d.fast(have.data(), width, rows);
                EXPECT_TRUE(bytes == 0 || std::memcmp(have.data(), want.data(), bytes) == 0)
                    << d.name << " " << width << "x" << rows;
            }
}

// The stages, which copy and decimate block by block, against the plain loops
// over several blocks of rows, rows wider than a block, and odd widths.
TEST(FastDecimation, BlockedStagesEqualThePlainLoops)
{
    const struct {
        int width, height;
    } sizes[] = {{1000, 100}, {11001, 3}, {37, 1900}, {0, 4}, {5, 0}};
    for (const auto& size : sizes) {
        const std::size_t w = static_cast<std::size_t>(size.width);
        const std::size_t h = static_cast<std::size_t>(size.height);
        std::vector<std::uint8_t> ycc(3 * w * h);
        for (std::size_t i = 0; i < ycc.size(); ++i)
            ycc[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
        std::vector<std::uint8_t> pairs = ycc;
        std::vector<std::uint8_t> quads = ycc;
        coldown_422_rows_reference(pairs.data(), w, h);
        coldown_411_rows_reference(quads.data(), w, h);
        const raster have_pairs = coldown_422(ycc.data(), size.width, size.height);
        const raster have_quads = coldown_411(ycc.data(), size.width, size.height);
        EXPECT_TRUE(ycc.empty() || std::memcmp(have_pairs.get(), pairs.data(), ycc.size()) == 0)
            << size.width << "x" << size.height << " 4:2:2";
        EXPECT_TRUE(ycc.empty() || std::memcmp(have_quads.get(), quads.data(), ycc.size()) == 0)
            << size.width << "x" << size.height << " 4:1:1";
    }
}

TEST(FastListing, ShortRastersAtAPageEndMatchPrintf)
{
    for (int width = 0; width <= 9; ++width) {
        const int height = 3;
        const std::size_t bytes = 3 * static_cast<std::size_t>(width) * height;
        guarded_buffer rgb(bytes);
        std::string want;
        for (std::size_t i = 0; i < bytes; ++i)
            rgb.data()[i] = static_cast<std::uint8_t>((i * 97 + 5) % 256 < 64 ? i % 10 : (i * 97 + 5) % 256);
        for (std::size_t i = 0; i < bytes; i += 3) {
            char line[16];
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
