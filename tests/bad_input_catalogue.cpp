// The rows of the bad-input catalogue, shared by its test and the fuzz seeds.
#include "tests/bad_input_catalogue.h"

#include <cstdint>

namespace {

// A literal's bytes, NULs included.
template <std::size_t n>
std::string bytes(const char (&literal)[n])
{
    return std::string(literal, n - 1);
}

std::string grey(std::size_t pixels)
{
    return std::string(3 * pixels, '\x80');
}

// The header, then a grey raster of the size it declares, then `tail`.
catalogue_row accept(std::string name, const std::string& header, int width, int height,
                     const std::string& tail = "TAIL")
{
    const std::string raster = grey(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    return {std::move(name), header + raster + tail, "", width, height, raster, raster};
}

catalogue_row reject(std::string name, std::string input, std::string error)
{
    return {std::move(name), std::move(input), std::move(error), 0, 0, "", ""};
}

// Deterministic noise (a 64-bit LCG), with every byte equal to `avoid` moved
// one up so that the noise never holds it.
std::string noise(std::size_t n, std::uint64_t seed, char avoid)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        char c = static_cast<char>(seed >> 56);
        if (c == avoid)
            ++c;
        s.push_back(c);
    }
    return s;
}

// Noise cut into lines that all begin with '#', so the comment loop never
// ends until the input does.
std::string noise_comments(std::size_t lines)
{
    std::string s = "P6\n";
    for (std::size_t i = 0; i < lines; ++i) {
        s += '#';
        s += noise(37 + i % 50, i, '\n');
        s += '\n';
    }
    return s;
}

std::string repeat(const std::string& line, std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += line;
    return s;
}

std::vector<catalogue_row> make_catalogue()
{
    const std::string ends = "input ends inside the image header";
    const std::string not_two = "image size line does not begin with two integers (width height)";
    const std::string too_long = "image size line is too long: its numbers must lie within its first 96 bytes";
    const std::string width_range = "image width is out of range (at most 2147483647)";
    const std::string height_range = "image height is out of range (at most 2147483647)";
    const std::string ten = "0123456789";
    const std::string mib(1 << 20, 'x');
    auto short_of = [](const std::string& got, const std::string& of, const std::string& size) {
        return "input ends after " + got + " of the " + of + " raster bytes of a " + size + " image";
    };

    return {
        // The layouts a producer may legitimately send.
        accept("two comments before the size line", "P6\n# one\n# two\n4 2\n255\n", 4, 2),
        accept("magic, size and maxval on the magic line", "P6 4 2 255\n5 1\n255\n", 5, 1),
        accept("magic P3", "P3\n3 1\n255\n", 3, 1),
        accept("empty magic line", "\n3 1\n255\n", 3, 1),
        accept("maxval 65535 still means one byte a sample", "P6\n2 2\n65535\n", 2, 2),
        accept("maxval line without a number", "P6\n2 2\nnone\n", 2, 2),
        accept("maxval on the size line", "P6\n4 2 255\nanything\n", 4, 2),
        accept("CR LF line ends", "P6\r\n# c\r\n4 2\r\n255\r\n", 4, 2),
        {"comment after the size line is the maxval line", "P6\n2 1\n# late\n255\n\x80\x80TAIL", "", 2, 1,
         // The real maxval line "255\n" is read as the first four samples.
         std::string("\x34\x80\x7e\x5c\x93\x45"), bytes("\x00\x81\x00\x0a\x0a\x0a")},
        accept("zero width", "P6\n0 5\n255\n", 0, 5),
        accept("zero by zero", "P6\n0 0\n255\n", 0, 0),
        accept("minus zero is zero", "P6\n-0 -0\n255\n", 0, 0),
        accept("INT_MAX width, zero height", "P6\n2147483647 0\n255\n", 2147483647, 0),
        accept("zero width, INT_MAX height", "P6\n0 2147483647\n255\n", 0, 2147483647),
        accept("signs", "P6\n+4 +2\n255\n", 4, 2),
        accept("20 digits with leading zeros", "P6\n00000000000000000004 00000000000000000002\n255\n", 4, 2),
        accept("tabs and vertical tabs around the numbers", "P6\n\t\v4\f\t2\t\n255\n", 4, 2),

        // Lines of any length are consumed whole; memory stays bounded.
        accept("1 MiB comment", "P6\n#" + mib + "\n4 2\n255\n", 4, 2),
        accept("20000 comment lines", "P6\n" + repeat("# a comment line\n", 20000) + "4 2\n255\n", 4, 2),
        accept("1 MiB magic line", "P6" + mib + "\n4 2\n255\n", 4, 2),
        accept("1 MiB maxval line", "P6\n4 2\n255" + mib + "\n", 4, 2),
        accept("1 MiB size line, numbers first", "P6\n4 2" + mib + "\n255\n", 4, 2),
        reject("size numbers beyond the first 96 bytes", "P6\n" + std::string(96, ' ') + "4 2\n255\n", too_long),
        accept("binary noise comments", "P6\n#" + noise(65536, 7, '\n') + "\n4 2\n255\n", 4, 2),

        // NUL bytes: C strings would stop at them; these lines do not.
        accept("NUL bytes in the magic line", bytes("P6\0\0x\n4 2\n255\n"), 4, 2),
        accept("NUL byte in a comment", bytes("P6\n#\0\n4 2\n255\n"), 4, 2),
        accept("NUL after the size numbers", bytes("P6\n4 2\0 9\n255\n"), 4, 2),
        accept("NUL in the maxval line", bytes("P6\n4 2\n\0\n"), 4, 2),
        reject("NUL as the first byte of the size line", bytes("P6\n\0" "4 2\n255\n"), not_two),

        // End of input inside each header line, or no line end at all.
        reject("end inside the magic line", "P6", ends),
        reject("end after the magic line", "P6\n", ends),
        reject("end inside a comment", "P6\n# a comme", ends),
        reject("end inside the size line", "P6\n4 2", ends),
        reject("end inside the maxval line", "P6\n4 2\n25", ends),
        reject("no newline anywhere", "P6 4 2 255 " + grey(8), ends),
        reject("CR-only line ends", "P6\r# c\r4 2\r255\r" + grey(8), ends),
        reject("binary noise without a newline", noise(65536, 1, '\n'), ends),
        reject("binary noise lines that are all comments", noise_comments(2000), ends),

        // Size lines that are not two integers in range.
        reject("empty size line", "P6\n\n4 2\n255\n", not_two),
        reject("one number", "P6\n4\n255\n", not_two),
        reject("two signs", "P6\n+-4 2\n255\n", not_two),
        reject("sign alone", "P6\n4 -\n255\n", not_two),
        reject("hexadecimal", "P6\n0x4 2\n255\n", not_two),
        reject("decimal point", "P6\n4.5 2\n255\n", not_two),
        reject("20-digit width", "P6\n12345678901234567890 2\n255\n", width_range),
        reject("2^31 width", "P6\n2147483648 1\n255\n" + ten, width_range),
        reject("2^31 height", "P6\n1 2147483648\n255\n" + ten, height_range),
        reject("2^32+4 height does not wrap to 4", "P6\n1 4294967300\n255\n" + grey(4), height_range),
        reject("-(2^32-4) height does not wrap to 4", "P6\n1 -4294967292\n255\n" + grey(4), height_range),
        reject("INT_MIN width", "P6\n-2147483648 1\n255\n", "image width -2147483648 is negative"),
        reject("INT_MIN height", "P6\n1 -2147483648\n255\n", "image height -2147483648 is negative"),
        reject("negative width with zero height", "P6\n-1 0\n255\n", "image width -1 is negative"),

        // Claims far beyond the bytes given: memory follows what arrives.
        reject("1 GiB claim with 10 bytes", "P6\n16384 21846\n255\n" + ten,
               short_of("10", "1073774592", "16384x21846")),
        reject("2.7 GB claim with 10 bytes", "P6\n45000 20000\n255\n" + ten,
               short_of("10", "2700000000", "45000x20000")),
        reject("3w wraps a signed 32-bit int", "P6\n715827883 1\n255\n" + ten,
               short_of("10", "2147483649", "715827883x1")),
        reject("3w wraps 32 bits", "P6\n1431655766 1\n255\n" + ten, short_of("10", "4294967298", "1431655766x1")),
        // 3 * 65536 * 21846 is 131072 in 32 bits.
        reject("3wh wraps 32 bits to a small size", "P6\n65536 21846\n255\n" + ten,
               short_of("10", "4295098368", "65536x21846")),
        reject("2147483647x2147483647", "P6\n2147483647 2147483647\n255\n" + ten,
               "image of 2147483647x2147483647 pixels is too large to address"),
        reject("header alone, raster missing", "P6\n4 2\n255\n", short_of("0", "24", "4x2")),

        // Only the first image of a stream is read.
        accept("two images back to back", "P6\n2 2\n255\n", 2, 2, "P6\n2 2\n255\n" + grey(4)),
        accept("a broken image after the first", "P6\n2 1\n255\n", 2, 1, "P6\n-1 -1\n"),
    };
}

}  // namespace

const std::vector<catalogue_row>& bad_input_catalogue()
{
    static const std::vector<catalogue_row> rows = make_catalogue();
    return rows;
}
