// SPDX-License-Identifier: MIT
// Reader of the header case file: escapes, generators and outcomes.
#include "tests/support/header_cases.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Deterministic noise (a 64-bit LCG), with every byte equal to `avoid` moved
// one up so that the noise never holds it.
std::string noise(std::size_t n, std::uint64_t seed, char avoid)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        // The unsigned product wraps modulo 2^64, so the same count and seed give the same bytes
        // on every run. The output comes from the top eight bits, since the low bits of such a
        // generator repeat after short periods.
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        char c = static_cast<char>(seed >> 56);
        if (c == avoid)
            ++c;
        s.push_back(c);
    }
    return s;
}

// Declared ahead because generate and unescape call each other.
std::string unescape(const std::string& text);

std::string generate(const std::string& generator)
{
    const std::size_t star = generator.find('*');
    // The first character that is not a digit must be the star itself, so "3*ab" gives "ababab". A
    // star with nothing before it also gets in here, and std::stoul then throws on the empty
    // count.
    if (star != std::string::npos && generator.find_first_not_of("0123456789") == star) {
        // The unit may hold escapes but no inner brace group: unescape ends a group at the first
        // closing brace, so a nested one arrives cut short and throws.
        const std::string unit = unescape(generator.substr(star + 1));
        std::string s;
        for (unsigned long n = std::stoul(generator.substr(0, star)); n != 0; --n)
            s += unit;
        return s;
    }
    std::istringstream words(generator);
    std::string word;
    words >> word;
    if (word == "noise") {
        std::size_t n = 0;
        std::uint64_t seed = 0;
        unsigned avoid = 0;
        // The count and the seed are decimal but the byte to avoid is hexadecimal: "noise 100 7 a"
        // gives 100 bytes from seed 7 without a newline.
        words >> n >> seed >> std::hex >> avoid;
        return noise(n, seed, static_cast<char>(avoid));
    }
    if (word == "comments") {
        std::size_t lines = 0;
        words >> lines;
        std::string s = "P6\n";
        // Line i holds 37 to 86 noise bytes, between the '#' and the newline. The noise avoids
        // newlines, so no comment ends before its own.
        for (std::size_t i = 0; i < lines; ++i)
            s += '#' + noise(37 + i % 50, i, '\n') + '\n';
        return s;
    }
    throw std::runtime_error("unknown generator {" + generator + "}");
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    throw std::runtime_error(std::string("bad hex digit ") + c);
}

std::string unescape(const std::string& text)
{
    std::string s;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{') {
            const std::size_t close = text.find('}', i);
            if (close == std::string::npos)
                throw std::runtime_error("unclosed {");
            s += generate(text.substr(i + 1, close - i - 1));
            // Stays on the closing brace; the loop's increment steps past it.
            i = close;
            continue;
        }
        if (c != '\\') {
            s += c;
            continue;
        }
        if (++i == text.size())
            throw std::runtime_error("escape at the end");
        switch (text[i]) {
        case 'n': s += '\n'; break;
        case 'r': s += '\r'; break;
        case 't': s += '\t'; break;
        case 'v': s += '\v'; break;
        case 'f': s += '\f'; break;
        // One null byte, with no octal digits read after it: "\012" gives a null, then '1' and
        // '2'.
        case '0': s += '\0'; break;
        case '\\': s += '\\'; break;
        case 'x':
            // Here i is at the 'x', so both digits must lie at i + 1 and i + 2. "\x4f" gives 4 *
            // 16 + 15 = 79.
            if (i + 2 >= text.size())
                throw std::runtime_error("short \\x escape");
            s += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            i += 2;
            break;
        default: throw std::runtime_error(std::string("unknown escape \\") + text[i]);
        }
    }
    return s;
}

std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> f;
    const std::string bar = " | ";
    std::size_t at = 0;
    // Splitting comes before unescaping, so a field that needs " | " in its bytes must write the
    // bar as \x7c. A bar without a space on both sides does not split.
    for (std::size_t next; (next = line.find(bar, at)) != std::string::npos; at = next + bar.size())
        f.push_back(line.substr(at, next - at));
    f.push_back(line.substr(at));
    return f;
}

header_case parse(const std::string& line)
{
    const std::vector<std::string> f = fields(line);
    if (f.size() < 3)
        throw std::runtime_error("fewer than three fields");
    header_case c;
    c.name = f[0];
    c.input = unescape(f[1]);
    if (f[2].rfind("! ", 0) == 0) {
        c.error = f[2].substr(2);
        for (std::size_t i = 3; i < f.size(); ++i) {
            if (f[i].rfind("narrow=", 0) != 0)
                throw std::runtime_error("a refusal takes no key but narrow=");
            // The raster of a size a 32-bit address space cannot hold.
            if (sizeof(std::size_t) < 8)
                c.error = f[i].substr(7);
        }
        return c;
    }
    std::istringstream size(f[2]);
    // From here on the case is an accepted one, and the third field holds its width and height.
    if (!(size >> c.width >> c.height))
        throw std::runtime_error("outcome is neither \"W H\" nor \"! message\"");
    c.tail = "TAIL";
    bool given = false;
    for (std::size_t i = 3; i < f.size(); ++i) {
        const std::size_t eq = f[i].find('=');
        const std::string key = f[i].substr(0, eq);
        // A key without '=' counts as having an empty value, so a bare "tail" means that nothing
        // follows the raster.
        const std::string value = eq == std::string::npos ? "" : unescape(f[i].substr(eq + 1));
        if (key == "tail")
            c.tail = value;
        else if (key == "raster")
            c.raster = value, given = true;
        else if (key == "split")
            c.split_raster = value;
        else if (key == "merge")
            c.merge_raster = value;
        else if (key == "warn")
            c.warnings.push_back(value);
        else
            throw std::runtime_error("unknown key " + key);
    }
    // Without raster= the line needs only the header: a 2 by 3 case gets 18 bytes of 0x80 as its
    // raster, and raster and tail are added to the input. split= and merge= are overwritten here,
    // so they count only together with raster=. With raster= the input is taken as written and
    // must already hold its raster and tail.
    if (!given) {
        c.raster = std::string(3 * static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height), '\x80');
        c.split_raster = c.merge_raster = c.raster;
        c.input += c.raster + c.tail;
    }
    return c;
}

}  // namespace

std::vector<header_case> read_header_cases(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("cannot open " + path);
    std::vector<header_case> cases;
    int number = 0;
    for (std::string line; std::getline(file, line);) {
        // Blank and comment lines are counted too, so the number in an error matches the line in
        // the file.
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        try {
            cases.push_back(parse(line));
        } catch (const std::exception& e) {
            throw std::runtime_error(path + ":" + std::to_string(number) + ": " + e.what());
        }
    }
    return cases;
}
