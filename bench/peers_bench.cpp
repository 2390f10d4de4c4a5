// SPDX-License-Identifier: MIT
// Times the library's conversions of a 48-megapixel image in memory against
// the closest calls of the peer libraries the build found (libyuv,
// libswscale), run for run: each library call and each of its peers
// alternately, after one warm-up each. Prints one line a pair, tab-separated:
// the library call, the peer call, the median ns a pixel of each, and the
// median of the per-run ratios (library / peer); scripts/bench.sh makes the
// table. The peers' matrices, ranges and rounding are their own, so their
// bytes differ from the library's: this compares the speed of like jobs.
//
//   peers_bench [RUNS]    (default 7)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "bench/peers_bench.h"
#include "luma.h"

namespace peers {

namespace {

std::vector<peer_call>& peer_calls()
{
    static std::vector<peer_call> calls;
    return calls;
}

// Smooth gradients plus noise, as make_photo draws the whole-program image.
std::vector<std::uint8_t> make_rgb()
{
    std::vector<std::uint8_t> p(3 * pixels);
    std::uint32_t noise = 12345;
    std::uint8_t* sample = p.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width;
            const double v = static_cast<double>(y) / height;
            const double base[3] = {128 + 100 * std::sin(3.1 * u + 1.7 * v) * std::cos(2.3 * v),
                                    120 + 90 * std::sin(2.2 * u - 2.9 * v + 1.0),
                                    110 + 105 * std::cos(4.1 * u * v + 0.5 * u)};
            for (int c = 0; c < 3; ++c) {
                noise = noise * 1664525u + 1013904223u;
                const double s = base[c] + static_cast<double>(noise >> 27) - 16.0;
                *sample++ = static_cast<std::uint8_t>(s < 0 ? 0 : s > 255 ? 255 : s);
            }
        }
    return p;
}

constexpr std::size_t row_bytes = 3 * static_cast<std::size_t>(width);

// The library's calls, each with its own output.
struct luma_call {
    const char* name;
    std::function<runner()> make;
};

runner forward(luma_chroma chroma)
{
    auto out = std::make_shared<std::vector<std::uint8_t>>(3 * pixels);
    return [out, chroma] {
        if (luma_rgb_to_ycc(rgb().data(), row_bytes, out->data(), row_bytes, width, height, chroma) != LUMA_OK)
            std::abort();
    };
}

const luma_call luma_calls[] = {
    {"luma_rgb_to_ycc 4:4:4", [] { return forward(LUMA_CHROMA_444); }},
    {"luma_rgb_to_ycc 4:2:2", [] { return forward(LUMA_CHROMA_422); }},
    {"luma_rgb_to_ycc 4:1:1", [] { return forward(LUMA_CHROMA_411); }},
    {"luma_ycc_to_rgb", [] {
         auto out = std::make_shared<std::vector<std::uint8_t>>(3 * pixels);
         return runner([out] {
             if (luma_ycc_to_rgb(ycc().data(), row_bytes, out->data(), row_bytes, width, height) != LUMA_OK)
                 std::abort();
         });
     }},
};

double seconds(const runner& run)
{
    const auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

const std::vector<std::uint8_t>& rgb()
{
    static const std::vector<std::uint8_t> image = make_rgb();
    return image;
}

const std::vector<std::uint8_t>& ycc()
{
    static const std::vector<std::uint8_t> image = [] {
        std::vector<std::uint8_t> out(3 * pixels);
        if (luma_rgb_to_ycc(rgb().data(), row_bytes, out.data(), row_bytes, width, height, LUMA_CHROMA_444) != LUMA_OK)
            std::abort();
        return out;
    }();
    return image;
}

const std::vector<std::uint8_t>& ycc_plane(int channel)
{
    static const std::vector<std::vector<std::uint8_t>> planes = [] {
        std::vector<std::vector<std::uint8_t>> p(3, std::vector<std::uint8_t>(pixels));
        for (std::size_t i = 0; i < pixels; ++i)
            for (std::size_t c = 0; c < 3; ++c)
                p[c][i] = ycc()[3 * i + c];
        return p;
    }();
    return planes[static_cast<std::size_t>(channel)];
}

bool add_peer(peer_call call)
{
    peer_calls().push_back(std::move(call));
    return true;
}

}  // namespace peers

int main(int argc, char** argv)
{
    using namespace peers;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    if (peer_calls().empty()) {
        std::puts("# no peer library in this build");
        return 0;
    }
    for (const luma_call& ours : luma_calls) {
        const runner run_ours = ours.make();
        for (const peer_call& peer : peer_calls()) {
            if (peer.against != ours.name)
                continue;
            const runner run_peer = peer.make();
            run_ours();
            run_peer();
            std::vector<double> a, b, ratio;
            for (int i = 0; i < runs; ++i) {
                // Alternate which goes first, so that neither always runs on
                // caches the other warmed or cooled.
                double ta, tb;
                if (i % 2 == 0) {
                    ta = seconds(run_ours);
                    tb = seconds(run_peer);
                } else {
                    tb = seconds(run_peer);
                    ta = seconds(run_ours);
                }
                a.push_back(ta);
                b.push_back(tb);
                ratio.push_back(ta / tb);
            }
            std::printf("%s\t%s\t%.3f\t%.3f\t%.2f\n", ours.name, peer.name.c_str(), median(a) * 1e9 / pixels,
                        median(b) * 1e9 / pixels, median(ratio));
            std::fflush(stdout);
        }
    }
    return 0;
}
