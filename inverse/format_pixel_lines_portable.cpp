// SPDX-License-Identifier: MIT
// The pixel listing's lines from per-value tables, in plain C++ for any
// machine of either byte order.
#include "inverse/listing_kernels.h"

#include <array>
#include <bit>
#include <cstring>

namespace luma {

namespace {

constexpr bool little_endian = std::endian::native == std::endian::little;
static_assert(little_endian || std::endian::native == std::endian::big, "mixed byte orders are not supported");

// A sample's decimal digits followed by its separator, in the low four bytes
// (in memory order once stored as a native 32-bit word, first character
// first), and their count above them. Unused text bytes are zero.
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
            entry |= byte << (little_endian ? 8 * i : 8 * (3 - i));
        }
        table[static_cast<std::size_t>(v)] = entry;
    }
    return table;
}

constexpr sample_table before_space = make_table(' ');
constexpr sample_table before_newline = make_table('\n');

struct pixel_texts {
    std::uint64_t r, g, b;
};

pixel_texts texts_of(const std::uint8_t* s)
{
    return {before_space[s[0]], before_space[s[1]], before_newline[s[2]]};
}

// Appends one pixel's line at p and returns its end. "R G " goes out as one
// 8-byte store and "B\n" as one 4-byte store: 4 bytes a sample, the room that
// pixel_lines_capacity allows.
char* put_line(char* p, const pixel_texts& t)
{
    const auto lr = static_cast<unsigned>(t.r >> 32);
    const auto lg = static_cast<unsigned>(t.g >> 32);
    const auto lb = static_cast<unsigned>(t.b >> 32);
    const std::uint64_t text_r = t.r & 0xffffffffu;
    const std::uint64_t text_g = t.g & 0xffffffffu;
    // "R " then "G " in memory order; lr is 2..4, so no shift reaches 64.
    const std::uint64_t rg = little_endian ? text_r | text_g << (8 * lr) : text_r << 32 | text_g << (32 - 8 * lr);
    std::memcpy(p, &rg, 8);
    const auto text_b = static_cast<std::uint32_t>(t.b);
    std::memcpy(p + lr + lg, &text_b, 4);
    return p + lr + lg + lb;
}

}  // namespace

std::size_t format_pixel_lines_portable(const std::uint8_t* rgb, std::size_t pixels, char* out)
{
    if (pixels == 0)
        return 0;
    // The next pixel's entries are loaded before this pixel's line is stored.
    // The stores' addresses depend on earlier loads; loads placed after them
    // measurably wait, loads placed before them do not.
    char* p = out;
    pixel_texts t = texts_of(rgb);
    for (std::size_t i = 1; i < pixels; ++i) {
        const pixel_texts next = texts_of(rgb + 3 * i);
        p = put_line(p, t);
        t = next;
    }
    p = put_line(p, t);
    return static_cast<std::size_t>(p - out);
}

}  // namespace luma
