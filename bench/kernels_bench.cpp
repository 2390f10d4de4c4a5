// SPDX-License-Identifier: MIT
// Google Benchmark figures for the pixel kernels, in time per pixel, on a
// photo-like 1920x1080 raster.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "forward/forward.h"
#include "forward/forward_kernels.h"
#include "inverse/inverse.h"
#include "inverse/inverse_kernels.h"

namespace {

constexpr int width = 1920;
constexpr int height = 1080;
constexpr std::size_t pixels = static_cast<std::size_t>(width) * height;

// Smooth gradients plus a little noise, like the whole-program benchmark's image.
const std::vector<std::uint8_t>& photo()
{
    static const std::vector<std::uint8_t> image = [] {
        std::vector<std::uint8_t> p(3 * pixels);
        std::uint32_t noise = 12345;
        for (std::size_t i = 0; i < pixels; ++i) {
            const double u = static_cast<double>(i % width) / width;
            const double v = static_cast<double>(i / width) / height;
            const double base[3] = {128 + 100 * std::sin(3.1 * u + 1.7 * v), 120 + 90 * std::sin(2.2 * u - 2.9 * v),
                                    110 + 105 * std::cos(4.1 * u * v)};
            for (int c = 0; c < 3; ++c) {
                noise = noise * 1664525u + 1013904223u;
                const double s = base[c] + static_cast<double>(noise >> 27) - 16.0;
                p[3 * i + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(s < 0 ? 0 : s > 255 ? 255 : s);
            }
        }
        return p;
    }();
    return image;
}

void per_pixel(benchmark::State& state)
{
    state.counters["per_pixel"] = benchmark::Counter(static_cast<double>(pixels),
                                                     benchmark::Counter::kIsIterationInvariantRate
                                                         | benchmark::Counter::kInvert);
}

template <void (*kernel)(const std::uint8_t*, std::uint8_t*, std::size_t, const double*), const double* matrix>
void transform(benchmark::State& state)
{
    const std::vector<std::uint8_t>& in = photo();
    std::vector<std::uint8_t> out(in.size());
    for (auto _ : state) {
        kernel(in.data(), out.data(), pixels, matrix);
        benchmark::ClobberMemory();
    }
    per_pixel(state);
}

BENCHMARK(transform<lumasplit_pixels_reference, forward_matrix>)->Name("lumasplit/reference");
BENCHMARK(transform<lumasplit_pixels_portable, forward_matrix>)->Name("lumasplit/portable");
#if defined(LUMA_X86_KERNELS)
BENCHMARK(transform<lumasplit_pixels_sse2, forward_matrix>)->Name("lumasplit/sse2");
#endif
BENCHMARK(transform<lumamerge_pixels_reference, inverse_matrix>)->Name("lumamerge/reference");
BENCHMARK(transform<lumamerge_pixels_portable, inverse_matrix>)->Name("lumamerge/portable");
#if defined(LUMA_X86_KERNELS)
BENCHMARK(transform<lumamerge_pixels_sse2, inverse_matrix>)->Name("lumamerge/sse2");
#endif

template <void (*decimate)(std::uint8_t*, std::size_t, std::size_t)>
void decimation(benchmark::State& state)
{
    std::vector<std::uint8_t> ycc = photo();
    for (auto _ : state) {
        decimate(ycc.data(), width, height);
        benchmark::ClobberMemory();
    }
    per_pixel(state);
}

BENCHMARK(decimation<coldown_422_rows_reference>)->Name("coldown_422/reference");
BENCHMARK(decimation<coldown_411_rows_reference>)->Name("coldown_411/reference");
#if defined(LUMA_X86_KERNELS)
BENCHMARK(decimation<coldown_422_rows_sse2>)->Name("coldown_422/sse2");
BENCHMARK(decimation<coldown_411_rows_sse2>)->Name("coldown_411/sse2");
#endif

#if defined(LUMA_X86_KERNELS)
// The AVX2 kernels only where the CPU runs them.
const bool avx2_registered = [] {
    __builtin_cpu_init();  // this runs before the constructors that would do it
    if (!__builtin_cpu_supports("avx2"))
        return false;
    benchmark::RegisterBenchmark("lumasplit/avx2", transform<lumasplit_pixels_avx2, forward_matrix>);
    benchmark::RegisterBenchmark("lumamerge/avx2", transform<lumamerge_pixels_avx2, inverse_matrix>);
    benchmark::RegisterBenchmark("coldown_422/avx2", decimation<coldown_422_rows_avx2>);
    benchmark::RegisterBenchmark("coldown_411/avx2", decimation<coldown_411_rows_avx2>);
    return true;
}();
#endif

void listing(benchmark::State& state)
{
    ppm_output null{open("/dev/null", O_WRONLY)};
    std::vector<char> buffer(pixel_listing_buffer_bytes);
    for (auto _ : state)
        write_pixel_listing(null, photo().data(), width, height, buffer.data());
    close(null.fd);
    per_pixel(state);
}

BENCHMARK(listing)->Name("write_pixel_listing");

}  // namespace
