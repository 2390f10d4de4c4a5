// SPDX-License-Identifier: MIT
// A program as a caller of libluma.a writes it: it has functions of its own
// under names that the library's internals once had at global scope, each
// giving a wrong answer. Linked with the static library, every call of the
// C interface must still give the right bytes: the library's internals are
// all in namespace luma, so neither side can lend a function to the other.
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "luma.h"

// Wrong answers under the old internal names.
int kernel_chosen()
{
    return 99;
}
std::size_t raster_size(int, int)
{
    return 0;
}
ssize_t read_some(int, void*, std::size_t, off_t)
{
    return -1;
}
bool write_all(int, const void*, std::size_t)
{
    return false;
}
const char* kernel_name(int)
{
    return "mine";
}
bool kernel_runs_here(int)
{
    return false;
}
std::size_t format_pixel_lines_portable(const std::uint8_t*, std::size_t, char*)
{
    return 0;
}
void lumasplit_rows_reference(const std::uint8_t*, std::size_t, std::uint8_t*, std::size_t, std::size_t, std::size_t,
                              std::size_t, const double*)
{
}
void lumamerge_pixels_reference(const std::uint8_t*, std::uint8_t*, std::size_t, const double*)
{
}

namespace {

int failures = 0;

void expect(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "library_caller: %s\n", what);
        ++failures;
    }
}

}  // namespace

int main()
{
    // Known conversions: white, red, and a rounding boundary that an FMA or
    // a reordered sum gets wrong (Y 108, not 109), over 16 pixels so that
    // the vector kernels run as well as their tails.
    std::uint8_t rgb[3 * 17], ycc[3 * 17], back[3 * 17];
    const std::uint8_t colours[3][3] = {{255, 255, 255}, {255, 0, 0}, {153, 68, 203}};
    const std::uint8_t want_ycc[3][3] = {{255, 128, 128}, {76, 84, 255}, {108, 181, 159}};
    for (int i = 0; i < 17; ++i)
        std::memcpy(rgb + 3 * i, colours[i % 3], 3);
    std::memset(ycc, 0xee, sizeof ycc);
    expect(luma_rgb_to_ycc(rgb, sizeof rgb, ycc, sizeof ycc, 17, 1, LUMA_CHROMA_444) == LUMA_OK, "rgb_to_ycc status");
    for (int i = 0; i < 17; ++i)
        expect(std::memcmp(ycc + 3 * i, want_ycc[i % 3], 3) == 0, "rgb_to_ycc bytes");

    // Y/Cb/Cr (128, 0, 255): R = (128 - 0.128) + 178.0159 = 305.8879 clamps
    // to 255; G = (128 + 43.9936) - 90.7034 = 81.2902 gives 81; B = (128 -
    // 226.8416) + 0.127 is below 0 and gives 0.
    std::uint8_t ycc_in[3 * 17];
    for (int i = 0; i < 17; ++i) {
        ycc_in[3 * i] = 128;
        ycc_in[3 * i + 1] = 0;
        ycc_in[3 * i + 2] = 255;
    }
    std::memset(back, 0xee, sizeof back);
    expect(luma_ycc_to_rgb(ycc_in, sizeof ycc_in, back, sizeof back, 17, 1) == LUMA_OK, "ycc_to_rgb status");
    for (int i = 0; i < 17; ++i)
        expect(back[3 * i] == 255 && back[3 * i + 1] == 81 && back[3 * i + 2] == 0, "ycc_to_rgb bytes");

    const std::uint8_t listed[6] = {1, 22, 255, 0, 100, 9};
    char text[24];
    std::size_t written = 0;
    expect(luma_format_listing(listed, 2, text, sizeof text, &written) == LUMA_OK, "format_listing status");
    expect(written == 17 && std::memcmp(text, "1 22 255\n0 100 9\n", 17) == 0, "format_listing text");

    luma_ppm_header header{};
    const char p6[] = "P6\n# comment\n3 2\n255\n";
    expect(luma_parse_ppm_header(reinterpret_cast<const std::uint8_t*>(p6), sizeof p6 - 1, &header, nullptr, 0)
                   == LUMA_OK
               && header.width == 3 && header.height == 2 && header.raster_offset == sizeof p6 - 1
               && header.raster_bytes == 18,
           "parse_ppm_header");
    if (failures == 0)
        std::puts("library_caller: every call gave the right bytes");
    return failures == 0 ? 0 : 1;
}
