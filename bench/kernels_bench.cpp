// SPDX-License-Identifier: MIT
// Google Benchmark figures for the pixel kernels, in time per pixel, on a
// photo-like 1920x1080 raster.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "forward/forward.h"
#include "forward/forward_kernels.h"
#include "kernels/kernel.h"
#include "inverse/inverse.h"
#include "inverse/inverse_kernels.h"
#include "inverse/listing_kernels.h"
#include "luma.h"

// The core's names, unqualified.
using namespace luma;

namespace {

// The width is a multiple of 4, so chroma groups of 2 and 4 pixels fill each row exactly: 480
// groups of four, with none cut short at the row's end.
constexpr int width = 1920;
constexpr int height = 1080;
// The cast comes before the multiplication, so the product is formed in std::size_t. It is 2073600
// pixels, and three bytes a pixel make each raster here 6220800 bytes.
constexpr std::size_t pixels = static_cast<std::size_t>(width) * height;

// Smooth gradients plus a little noise, like the whole-program benchmark's image.
const std::vector<std::uint8_t>& photo()
{
    // Built on the first call and shared from then on, so callers must treat it as read-only input
    // for every later benchmark.
    static const std::vector<std::uint8_t> image = [] {
        std::vector<std::uint8_t> p(3 * pixels);
        std::uint32_t noise = 12345;
        for (std::size_t i = 0; i < pixels; ++i) {
            // The column and the row come back out of the flat index, and both u and v stay in [0,
            // 1).
            const double u = static_cast<double>(i % width) / width;
            const double v = static_cast<double>(i / width) / height;
            const double base[3] = {128 + 100 * std::sin(3.1 * u + 1.7 * v), 120 + 90 * std::sin(2.2 * u - 2.9 * v),
                                    110 + 105 * std::cos(4.1 * u * v)};
            for (int c = 0; c < 3; ++c) {
                // The generator relies on unsigned wraparound modulo 2^32, and its fixed seed
                // gives the same image in each run. Its top five bits, 0 to 31, less 16 shift a
                // sample by -16 to 15. The first sample has base 128 and noise bits 0, so it is
                // 112.
                noise = noise * 1664525u + 1013904223u;
                const double s = base[c] + static_cast<double>(noise >> 27) - 16.0;
                // The blue gradient falls to about 5, which noise can take below zero. Converting
                // a negative double to an unsigned byte is undefined, hence the clamp before the
                // cast.
                p[3 * i + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(s < 0 ? 0 : s > 255 ? 255 : s);
            }
        }
        return p;
    }();
    return image;
}

void per_pixel(benchmark::State& state)
{
    // The rate flag multiplies the pixels of one iteration by the iteration count and divides by
    // the measured time; the invert flag turns that into time per pixel. An iteration of 2.0736 ms
    // thus reports 1 ns. Call it after the timing loop, and only where one iteration covers the
    // whole raster.
    state.counters["per_pixel"] = benchmark::Counter(static_cast<double>(pixels),
                                                     benchmark::Counter::kIsIterationInvariantRate
                                                         | benchmark::Counter::kInvert);
}

// The Y/Cb/Cr of the photo, for the stages that read one.
const std::vector<std::uint8_t>& photo_ycc()
{
    static const std::vector<std::uint8_t> ycc = [] {
        std::vector<std::uint8_t> out(photo().size());
        // The raster goes in as a single row, which is sound because with groups of one pixel no
        // chroma is shared and row ends do not matter. Using the reference set here gives every
        // kernel set the same input.
        lumasplit_rows(kernel::reference, photo().data(), out.data(), pixels, 1, 1, forward_matrix);
        return out;
    }();
    return ycc;
}

// One benchmark per stage and kernel set that runs here.
const bool registered = [] {
    // The initialiser runs for its side effect, before main, and the stored true has no other use.
    // The lambdas run after these loops have ended, so they capture k and group by value.
    for (kernel k : kernels_built) {
        if (!kernel_runs_here(k))
            continue;
        const std::string name = kernel_name(k);
        for (std::size_t group : {1, 2, 4})
            benchmark::RegisterBenchmark(("lumasplit/group" + std::to_string(group) + "/" + name).c_str(),
                                         [k, group](benchmark::State& state) {
                                             // Sizing the output also builds the photo, which
                                             // keeps both costs out of the timed loop.
                                             std::vector<std::uint8_t> out(photo().size());
                                             for (auto _ : state) {
                                                 lumasplit_rows(k, photo().data(), out.data(), width, height, group,
                                                                forward_matrix);
                                                 // Nothing reads the output, so this barrier makes
                                                 // the compiler treat the stores as observed and keep
                                                 // them.
                                                 benchmark::ClobberMemory();
                                             }
                                             per_pixel(state);
                                         });
        benchmark::RegisterBenchmark(("lumamerge/" + name).c_str(), [k](benchmark::State& state) {
            std::vector<std::uint8_t> out(photo().size());
            for (auto _ : state) {
                lumamerge_pixels(k, photo_ycc().data(), out.data(), pixels, inverse_matrix);
                benchmark::ClobberMemory();
            }
            per_pixel(state);
        });
        // The decimation has one body, the reference, which every set runs.
        for (std::size_t group : {2, 4})
            if (k == kernel::reference)
                benchmark::RegisterBenchmark(("coldown/group" + std::to_string(group) + "/" + name).c_str(),
                                             [k, group](benchmark::State& state) {
                                                 std::vector<std::uint8_t> out(photo().size());
                                                 for (auto _ : state) {
                                                     // Unlike the merge, this needs the real width and
                                                     // height, since runs of shared chroma restart at
                                                     // each row.
                                                     coldown_rows(k, photo_ycc().data(), out.data(), width, height,
                                                                  group);
                                                     benchmark::ClobberMemory();
                                                 }
                                                 per_pixel(state);
                                             });
        benchmark::RegisterBenchmark(("format_pixel_lines/" + name).c_str(), [k](benchmark::State& state) {
            // Block by block into one buffer that stays in cache, as
            // write_pixel_listing does with its 256 KiB blocks.
            constexpr std::size_t block = (1 << 18) / 12;
            std::vector<char> text(pixel_lines_capacity(block));
            for (auto _ : state) {
                // Each block overwrites the text of the last. The raster takes 95 blocks, and
                // std::min cuts the final one to 20170 pixels so that the read stops at the
                // raster's end.
                for (std::size_t i = 0; i < pixels; i += block)
                    benchmark::DoNotOptimize(
                        format_pixel_lines(k, photo().data() + 3 * i, std::min(block, pixels - i), text.data()));
                benchmark::ClobberMemory();
            }
            per_pixel(state);
        });
    }
    return true;
}();

// The library's calls on the same raster, whose cost over the kernels they
// wrap should be nothing.
void library_forward(benchmark::State& state)
{
    std::vector<std::uint8_t> out(photo().size());
    for (auto _ : state) {
        // Both strides equal the row length, so rows lie without gaps. Full chroma makes this the
        // counterpart of lumasplit/group1.
        luma_rgb_to_ycc(photo().data(), 3 * width, out.data(), 3 * width, width, height, LUMA_CHROMA_444);
        benchmark::ClobberMemory();
    }
    per_pixel(state);
}

void library_inverse(benchmark::State& state)
{
    std::vector<std::uint8_t> out(photo().size());
    for (auto _ : state) {
        luma_ycc_to_rgb(photo_ycc().data(), 3 * width, out.data(), 3 * width, width, height);
        benchmark::ClobberMemory();
    }
    per_pixel(state);
}

void library_listing(benchmark::State& state)
{
    // The same block size as in the format_pixel_lines benchmark, so that the two figures can be
    // compared.
    constexpr std::size_t block = (1 << 18) / 12;
    std::vector<char> text(luma_listing_capacity(block));
    for (auto _ : state) {
        std::size_t written = 0;
        for (std::size_t i = 0; i < pixels; i += block)
            luma_format_listing(photo().data() + 3 * i, std::min(block, pixels - i), text.data(), text.size(), &written);
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    per_pixel(state);
}

BENCHMARK(library_forward)->Name("library/luma_rgb_to_ycc");
BENCHMARK(library_inverse)->Name("library/luma_ycc_to_rgb");
BENCHMARK(library_listing)->Name("library/luma_format_listing");

// What a decimator is held to: a copy of the raster.
void copy(benchmark::State& state)
{
    std::vector<std::uint8_t> out(photo().size());
    for (auto _ : state) {
        // It reads the same source and writes as many bytes as the coldown benchmarks, so the
        // figures compare directly.
        std::memcpy(out.data(), photo_ycc().data(), out.size());
        benchmark::ClobberMemory();
    }
    per_pixel(state);
}

BENCHMARK(copy)->Name("memcpy");

void listing(benchmark::State& state)
{
    // Writing to the null device keeps disk speed out of the figure, while the write calls
    // themselves still count.
    ppm_output null{open("/dev/null", O_WRONLY)};
    std::vector<char> buffer(pixel_listing_buffer_bytes);
    for (auto _ : state)
        write_pixel_listing(null, photo().data(), width, height, buffer.data());
    // The descriptor serves all iterations, so it is closed only after the loop.
    close(null.fd);
    per_pixel(state);
}

BENCHMARK(listing)->Name("write_pixel_listing");

}  // namespace
