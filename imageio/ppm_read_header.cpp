// Reader of the P6 header: magic line, comment lines, size line, maxval line.
#include "imageio/ppm.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

struct header_line {
    char bytes[ppm_line_max];
    std::size_t kept;  // bytes held, at most ppm_line_max
    bool cut;          // the line went on past what is held
};

[[noreturn]] void fail_input(std::FILE* in, bool nothing_read)
{
    if (std::ferror(in))
        throw std::runtime_error(std::string("cannot read input: ") + std::strerror(errno));
    throw std::runtime_error(nothing_read ? "input is empty" : "input ends inside the image header");
}

// Consumes one line through its newline, whatever its length, keeping its
// first ppm_line_max bytes. Input that ends before the newline is an error.
void read_line(std::FILE* in, header_line& line, bool first)
{
    line.kept = 0;
    line.cut = false;
    for (;;) {
        const int c = getc_unlocked(in);
        if (c == EOF)
            fail_input(in, first && line.kept == 0);
        if (c == '\n')
            return;
        if (line.kept < ppm_line_max)
            line.bytes[line.kept++] = static_cast<char>(c);
        else
            line.cut = true;
    }
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Scans one "%d" from [p, end): white space, an optional sign, digits. Unlike
// sscanf it refuses values outside int instead of wrapping them, and refuses a
// number that may run on past the bytes held of a cut line.
int scan_int(const char*& p, const char* end, const header_line& line, const char* what)
{
    const std::string too_long = "image size line is too long: its numbers must lie within its first "
                                 + std::to_string(ppm_line_max) + " bytes";
    while (p != end && is_space(*p))
        ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    if (p == end && line.cut)
        throw std::runtime_error(too_long);
    if (p == end || !is_digit(*p))
        throw std::runtime_error("image size line does not begin with two integers (width height)");
    // Accumulate the magnitude with headroom past 2^31, then saturate, so any
    // number of digits is read without overflow.
    long long magnitude = 0;
    while (p != end && is_digit(*p)) {
        if (magnitude <= (1LL << 32))
            magnitude = magnitude * 10 + (*p - '0');
        ++p;
    }
    if (p == end && line.cut)
        throw std::runtime_error(too_long);
    const long long value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        throw std::runtime_error(std::string("image ") + what + " is out of range (at most "
                                 + std::to_string(std::numeric_limits<int>::max()) + ")");
    if (value < 0)
        throw std::runtime_error(std::string("image ") + what + " " + std::to_string(value) + " is negative");
    return static_cast<int>(value);
}

}  // namespace

image_header ppm_read_header(std::FILE* in)
{
    header_line line;
    read_line(in, line, true);  // magic line: not examined
    do
        read_line(in, line, false);
    while (line.kept > 0 && line.bytes[0] == '#');

    const char* p = line.bytes;
    const char* const end = line.bytes + line.kept;
    image_header header{};
    header.width = scan_int(p, end, line, "width");
    header.height = scan_int(p, end, line, "height");

    read_line(in, line, false);  // maxval line: not examined, every sample is one byte
    return header;
}
