// SPDX-License-Identifier: MIT
// The straightforward form of lumamerge that the benchmark compares against:
// getc and putc per byte for the image, printf per pixel for the listing.
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

int clamped(double v)
{
    return v > 255.0 ? 255 : v < 0.0 ? 0 : static_cast<int>(v);
}

}  // namespace

int main()
{
    int w = 0, h = 0, maxval = 0;
    if (std::scanf("P6 %d %d %d", &w, &h, &maxval) != 3 || std::getchar() == EOF)
        return 1;
    std::vector<std::uint8_t> rgb(3 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (std::size_t p = 0; p < rgb.size(); p += 3) {
        const double y = std::getchar();
        const double cb = std::getchar() - 128;
        const double cr = std::getchar() - 128;
        rgb[p] = static_cast<std::uint8_t>(clamped((y * 1.0 + cb * 0.001) + cr * 1.4017));
        rgb[p + 1] = static_cast<std::uint8_t>(clamped((y * 1.0 + cb * -0.3437) + cr * -0.7142));
        rgb[p + 2] = static_cast<std::uint8_t>(clamped((y * 1.0 + cb * 1.7722) + cr * 0.001));
    }
    std::printf("P6\n%d %d\n255\n", w, h);
    for (const std::uint8_t s : rgb)
        std::putchar(s);
    for (std::size_t p = 0; p < rgb.size(); p += 3)
        std::printf("%d %d %d\n", rgb[p], rgb[p + 1], rgb[p + 2]);
    return std::fclose(stdout) == 0 ? 0 : 1;
}
