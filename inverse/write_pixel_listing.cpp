// The pixel listing that lumamerge writes after the image.
#include "inverse/inverse.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A sample's decimal digits followed by its separator, padded to four bytes
// so that every entry is copied with one fixed-size memcpy.
struct sample_text {
    char bytes[4];
    std::uint8_t length;
};

using sample_table = std::array<sample_text, 256>;

constexpr sample_table make_table(char separator)
{
    sample_table table{};
    for (int v = 0; v < 256; ++v) {
        sample_text& t = table[static_cast<std::size_t>(v)];
        int n = 0;
        if (v >= 100)
            t.bytes[n++] = static_cast<char>('0' + v / 100);
        if (v >= 10)
            t.bytes[n++] = static_cast<char>('0' + v / 10 % 10);
        t.bytes[n++] = static_cast<char>('0' + v % 10);
        t.bytes[n++] = separator;
        t.length = static_cast<std::uint8_t>(n);
    }
    return table;
}

constexpr sample_table before_space = make_table(' ');
constexpr sample_table before_newline = make_table('\n');

// The longest line is "255 255 255\n"; a block holds many of them.
constexpr std::size_t line_max = 12;
constexpr std::size_t block_bytes = 1 << 20;

void write_block(std::FILE* out, const char* bytes, std::size_t count)
{
    if (std::fwrite(bytes, 1, count, out) != count)
        throw std::runtime_error(std::string("cannot write output: ") + std::strerror(errno));
}

}  // namespace

void write_pixel_listing(std::FILE* out, const std::uint8_t* rgb, int width, int height)
{
    const std::size_t bytes = raster_size(width, height);
    // Each memcpy may store up to 4 bytes past the text it adds, so the block
    // keeps that much slack beyond its last full line.
    std::vector<char> block(block_bytes + 4);
    char* const start = block.data();
    char* const limit = start + block_bytes - line_max;
    char* p = start;
    for (std::size_t i = 0; i < bytes; i += 3) {
        const sample_text& r = before_space[rgb[i]];
        const sample_text& g = before_space[rgb[i + 1]];
        const sample_text& b = before_newline[rgb[i + 2]];
        std::memcpy(p, r.bytes, 4);
        p += r.length;
        std::memcpy(p, g.bytes, 4);
        p += g.length;
        std::memcpy(p, b.bytes, 4);
        p += b.length;
        if (p > limit) {
            write_block(out, start, static_cast<std::size_t>(p - start));
            p = start;
        }
    }
    write_block(out, start, static_cast<std::size_t>(p - start));
}
