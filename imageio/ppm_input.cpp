// SPDX-License-Identifier: MIT
// The input buffer that both readers consume: filled by offset from a regular
// file (so nothing is consumed that the image does not hold), by read(2) from
// anything else.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "imageio/descriptor_io.h"
#include "imageio/ppm_input_internal.h"

namespace {

[[noreturn]] void fail_read()
{
    throw ppm_error("cannot read input: %s", std::strerror(errno));
}

}  // namespace

bool input_fill(ppm_input& in)
{
    if (!in.started) {
        in.started = true;
        struct stat st;
        if (fstat(in.fd, &st) != 0)
            fail_read();
        if (S_ISREG(st.st_mode)) {
            in.next = lseek(in.fd, 0, SEEK_CUR);
            in.regular = in.next >= 0;
        }
    }
    const ssize_t n = read_some(in.fd, in.buffer, sizeof in.buffer, in.regular ? in.next : -1);
    if (n < 0)
        fail_read();
    in.begin = 0;
    in.end = static_cast<std::size_t>(n);
    // The first bytes of the input, whatever they are, for messages.
    for (std::size_t i = 0; i < in.end && in.magic_size < sizeof in.magic; ++i)
        in.magic[in.magic_size++] = static_cast<char>(in.buffer[i]);
    if (in.regular)
        in.next += n;
    return n > 0;
}

off_t input_position(const ppm_input& in)
{
    return in.next - static_cast<off_t>(in.end - in.begin);
}

namespace {

// The Netpbm kinds other than P6, by the digit after 'P'.
const char* netpbm_kind(char digit)
{
    switch (digit) {
    case '1': return "a plain PBM (P1) bitmap";
    case '2': return "a plain PGM (P2) greyscale image";
    case '3': return "a plain PPM (P3) image";
    case '4': return "a binary PBM (P4) bitmap";
    case '5': return "a binary PGM (P5) greyscale image";
    case '7': return "a PAM (P7) image";
    default: return nullptr;
    }
}

bool ends_magic(const ppm_input& in, std::size_t at)
{
    if (at >= in.magic_size)
        return true;
    const char c = in.magic[at];
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The first bytes of the input as a C string literal would show them.
void quote_magic(const ppm_input& in, char* out, std::size_t room)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < in.magic_size && n + 5 <= room; ++i) {
        const auto c = static_cast<unsigned char>(in.magic[i]);
        const char* escape = c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : c == '"' ? "\\\"" : c == '\\' ? "\\\\" : nullptr;
        if (escape != nullptr)
            n += static_cast<std::size_t>(std::snprintf(out + n, room - n, "%s", escape));
        else if (c >= 0x20 && c < 0x7f)
            out[n++] = static_cast<char>(c);
        else
            n += static_cast<std::size_t>(std::snprintf(out + n, room - n, "\\x%02x", c));
    }
    out[n] = '\0';
}

}  // namespace

void refuse_input(const ppm_input& in, const char* format, ...)
{
    // Whatever the header rules accept is read as they say; but an input
    // that they refuse and that does not start as P6 is most likely another
    // kind of file, and saying which helps more than the rule it broke.
    const bool p6 = in.magic_size >= 2 && in.magic[0] == 'P' && in.magic[1] == '6';
    if (!p6 && in.magic_size != 0) {
        const char* kind = in.magic_size >= 2 && in.magic[0] == 'P' && ends_magic(in, 2) ? netpbm_kind(in.magic[1]) : nullptr;
        if (kind != nullptr)
            throw ppm_error("input is %s; expected a binary PPM (P6) image", kind);
        char shown[4 * sizeof in.magic + 2];
        quote_magic(in, shown, sizeof shown);
        throw ppm_error("input is not a PPM image (it starts with \"%s\")", shown);
    }
    char text[256];
    std::va_list args;
    va_start(args, format);
    if (std::vsnprintf(text, sizeof text, format, args) < 0)
        text[0] = '\0';
    va_end(args);
    throw ppm_error("%s", text);
}
