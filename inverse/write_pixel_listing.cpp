// SPDX-License-Identifier: MIT
// The pixel listing that lumamerge writes after the image.
#include "inverse/inverse.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

// A sample's decimal digits followed by its separator, in the low four bytes
// in memory order (first character lowest), and their count above them.
using sample_table = std::array<std::uint64_t, 256>;

constexpr sample_table make_table(char separator)
{
    sample_table table{};
    for (int v = 0; v < 256; ++v) {
        char text[4] = {};
        int n = 0;
        if (v >= 100)
            text[n++] = static_cast<char>('0' + v / 100);
        if (v >= 10)
            text[n++] = static_cast<char>('0' + v / 10 % 10);
        text[n++] = static_cast<char>('0' + v % 10);
        text[n++] = separator;
        std::uint64_t entry = static_cast<std::uint64_t>(n) << 32;
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<std::uint64_t>(static_cast<unsigned char>(text[i]));
            entry |= byte << (std::endian::native == std::endian::little ? 8 * i : 8 * (3 - i));
        }
        table[static_cast<std::size_t>(v)] = entry;
    }
    return table;
}

constexpr sample_table before_space = make_table(' ');
constexpr sample_table before_newline = make_table('\n');

// The longest line is "255 255 255\n"; a block holds many of them and stays
// small enough to be in cache when the kernel copies it out.
constexpr std::size_t line_max = 12;
constexpr std::size_t block_bytes = 1 << 18;
// Each line is stored as one 8-byte and one 4-byte write that may reach 4
// bytes past its end.
constexpr std::size_t slack = 4;

// Appends one pixel's line at p and returns its end.
char* put_line(char* p, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    const std::uint64_t tr = before_space[r];
    const std::uint64_t tg = before_space[g];
    const std::uint64_t tb = before_newline[b];
    const unsigned lr = static_cast<unsigned>(tr >> 32);
    const unsigned lg = static_cast<unsigned>(tg >> 32);
    // "R " and "G " joined in one register: at most 8 bytes.
    std::uint64_t rg;
    if constexpr (std::endian::native == std::endian::little)
        rg = (tr & 0xffffffffu) | ((tg & 0xffffffffu) << (8 * lr));
    else
        rg = ((tr & 0xffffffffu) << 32) | ((tg & 0xffffffffu) << (32 - 8 * lr));
    std::memcpy(p, &rg, 8);
    p += lr + lg;
    const auto textb = static_cast<std::uint32_t>(tb);
    std::memcpy(p, &textb, 4);
    return p + (tb >> 32);
}

}  // namespace

static_assert(block_bytes + slack <= pixel_listing_buffer_bytes, "the caller's buffer holds a block and its slack");

void write_pixel_listing(ppm_output& out, const std::uint8_t* rgb, int width, int height, char* buffer)
{
    const std::size_t pixels = raster_size(width, height) / 3;
    char* const start = buffer;
    // Whole blocks of lines that surely fit, so the inner loop has no check.
    const std::size_t block_pixels = block_bytes / line_max;
    for (std::size_t i = 0; i < pixels;) {
        const std::size_t n = std::min(block_pixels, pixels - i);
        const std::uint8_t* s = rgb + 3 * i;
        char* p = start;
        for (std::size_t k = 0; k < n; ++k, s += 3)
            p = put_line(p, s[0], s[1], s[2]);
        ppm_write(out, start, static_cast<std::size_t>(p - start));
        i += n;
    }
}
