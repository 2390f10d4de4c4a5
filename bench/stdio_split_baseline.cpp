// SPDX-License-Identifier: MIT
// The straightforward form of lumasplit that the benchmark compares against:
// getc and putc per byte, the same arithmetic and chroma sharing.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    const int mode = argc > 2 && std::strcmp(argv[1], "-freq") == 0 ? std::atoi(argv[2]) : 1;
    const int group = mode == 2 ? 2 : mode == 3 ? 4 : 1;
    int w = 0, h = 0, maxval = 0;
    if (std::scanf("P6 %d %d %d", &w, &h, &maxval) != 3 || std::getchar() == EOF)
        return 1;
    std::printf("P6\n%d %d\n255\n", w, h);
    int cb = 0, cr = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double r = std::getchar(), g = std::getchar(), b = std::getchar();
            const int luma = static_cast<int>((r * 0.2989 + g * 0.5886) + b * 0.1145);
            if (x % group == 0) {
                cb = static_cast<int>(((r * -0.1687 + g * -0.3312) + b * 0.5) + 128.0);
                cr = static_cast<int>(((r * 0.5 + g * -0.4183) + b * -0.0816) + 128.0);
            }
            std::putchar(luma);
            std::putchar(cb);
            std::putchar(cr);
        }
    return std::fclose(stdout) == 0 ? 0 : 1;
}
