// SPDX-License-Identifier: MIT
// Reader of the P6 header: magic line, comment lines, size line, maxval line.
#include "imageio/ppm.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "imageio/descriptor_io.h"
#include "imageio/ppm_input_internal.h"

namespace {

struct header_line {
    char bytes[ppm_line_max];
    std::size_t kept;  // bytes held, at most ppm_line_max
    bool cut;          // the line went on past what is held
};

// Consumes one line through its newline, whatever its length, keeping its
// first ppm_line_max bytes. Input that ends before the newline is an error.
void read_line(ppm_input& in, header_line& line, bool magic)
{
    line.kept = 0;
    line.cut = false;
    for (;;) {
        if (in.begin == in.end && !input_fill(in)) {
            if (magic && line.kept == 0)
                throw ppm_error("input is empty; expected a binary PPM (P6) image on standard input");
            refuse_input(in, "input ends inside the image header");
        }
        // The rest of the line, or of the buffer, in one step.
        const std::uint8_t* const start = in.buffer + in.begin;
        const std::size_t available = in.end - in.begin;
        const void* newline = std::memchr(start, '\n', available);
        const std::size_t n = newline != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(newline) - start)
                                                 : available;
        const std::size_t keep = n < ppm_line_max - line.kept ? n : ppm_line_max - line.kept;
        std::memcpy(line.bytes + line.kept, start, keep);
        line.kept += keep;
        if (keep < n)
            line.cut = true;
        in.begin += n;
        if (newline != nullptr) {
            ++in.begin;
            return;
        }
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

[[noreturn]] void size_line_too_long(const ppm_input& in)
{
    refuse_input(in, "image size line is too long: its numbers must lie within its first %zu bytes", ppm_line_max);
}

// Scans one "%d" from [p, end): white space, an optional sign, digits. Unlike
// sscanf it refuses values outside int instead of wrapping them, and refuses a
// number that may run on past the bytes held of a cut line.
int scan_int(const ppm_input& in, const char*& p, const char* end, const header_line& line, const char* what)
{
    while (p != end && is_space(*p))
        ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    if (p == end && line.cut)
        size_line_too_long(in);
    if (p == end || !is_digit(*p))
        refuse_input(in, "image size line does not begin with two integers (width height)");
    // Accumulate the magnitude with headroom past 2^31, then saturate, so any
    // number of digits is read without overflow.
    long long magnitude = 0;
    while (p != end && is_digit(*p)) {
        if (magnitude <= (1LL << 32))
            magnitude = magnitude * 10 + (*p - '0');
        ++p;
    }
    if (p == end && line.cut)
        size_line_too_long(in);
    const long long value = negative ? -magnitude : magnitude;
    if (value > INT_MAX || value < INT_MIN)
        refuse_input(in, "image %s is out of range (at most %d)", what, INT_MAX);
    if (value < 0)
        refuse_input(in, "image %s %lld is negative", what, value);
    return static_cast<int>(value);
}

}  // namespace

image_header ppm_read_header(ppm_input& in)
{
    header_line line;
    read_line(in, line, true);  // magic line: not examined
    do
        read_line(in, line, false);
    while (line.kept > 0 && line.bytes[0] == '#');

    const char* p = line.bytes;
    const char* const end = line.bytes + line.kept;
    image_header header{};
    header.width = scan_int(in, p, end, line, "width");
    header.height = scan_int(in, p, end, line, "height");

    read_line(in, line, false);  // maxval line: not examined, every sample is one byte
    in.have_header = true;
    in.header = header;
    return header;
}
