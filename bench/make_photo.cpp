// SPDX-License-Identifier: MIT
// Writes a deterministic photo-like P6 image (smooth gradients plus noise) for
// the benchmarks; each SEED gives other noise, so that many small images are
// distinct files.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Prints the P6 header, then computes and writes the image one row at a time through a single
// reused buffer, so memory grows with the width and not the height. The noise state runs on from
// sample to sample across rows, so the loop order is part of what makes the output repeatable.
int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fputs("usage: make_photo WIDTH HEIGHT [SEED] > out.ppm\n", stderr);
        return 1;
    }
    const int w = std::atoi(argv[1]);
    const int h = std::atoi(argv[2]);
    std::printf("P6\n%d %d\n255\n", w, h);
    std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(w));
    // Without SEED the offset is 0, so leaving it out and passing 0 give the same image. The sum
    // wraps at 32 bits.
    std::uint32_t noise = 12345 + (argc == 4 ? static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double u = static_cast<double>(x) / w;
            const double v = static_cast<double>(y) / h;
            const double base[3] = {
                128 + 100 * std::sin(3.1 * u + 1.7 * v) * std::cos(2.3 * v),
                120 + 90 * std::sin(2.2 * u - 2.9 * v + 1.0),
                110 + 105 * std::cos(4.1 * u * v + 0.5 * u),
            };
            for (int c = 0; c < 3; ++c) {
                noise = noise * 1664525u + 1013904223u;
                const double s = base[c] + static_cast<double>(noise >> 27) - 16.0;
                row[3 * static_cast<std::size_t>(x) + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(s < 0 ? 0 : s > 255 ? 255 : s);
            }
        }
        std::fwrite(row.data(), 1, row.size(), stdout);
    }
    // Closing flushes what stdio still buffers, so a failure at that point reaches the exit
    // status.
    return std::fclose(stdout) == 0 ? 0 : 1;
}
