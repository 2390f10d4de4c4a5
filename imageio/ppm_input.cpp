// SPDX-License-Identifier: MIT
// The input buffer that both readers consume: filled by offset from a regular
// file (so nothing is consumed that the image does not hold), as much as one
// read(2) gives from a character device, whole packets from an input whose
// reads take them, and by read(2) of one byte from anything else (four at
// the start).
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "imageio/descriptor_io.h"
#include "imageio/ppm_header_rules.h"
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
        } else {
            in.packets = input_packets(in.fd, in.buffer);
        }
        in.device = S_ISCHR(st.st_mode);
    }
    // A file may be read ahead, as its offset is set right afterwards; from
    // anything else a byte at a time, so that nothing after the header is
    // taken from the next reader. The first bytes of a pipe for messages
    // come together, as a file's do: no header shorter than 6 bytes
    // ("\n0 0\n\n") is accepted, so they never reach past one. A character
    // device (/dev/zero, a serial line) has no next reader to leave bytes to
    // (the tools refuse a terminal before reading), so it is read ahead.
    ssize_t n = 0;
    if (in.regular || in.device) {
        n = read_some(in.fd, in.buffer, sizeof in.buffer, in.regular ? in.next : -1);
        if (n < 0)
            fail_read();
    } else if (in.packets != packet_input::none) {
        n = static_cast<ssize_t>(input_read_packet(in, in.buffer, sizeof in.buffer));
    } else {
        const std::size_t want = in.magic_size == 0 ? sizeof in.magic : 1;
        while (static_cast<std::size_t>(n) < want) {
            const ssize_t got = read_some(in.fd, in.buffer + n, want - static_cast<std::size_t>(n), -1);
            if (got < 0)
                fail_read();
            if (got == 0)
                break;
            n += got;
        }
    }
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


void refuse_input(const ppm_input& in, const char* format, ...)
{
    char text[384];
    std::va_list args;
    va_start(args, format);
    luma::ppm_refusal(in.magic, in.magic_size, text, sizeof text, format, args);
    va_end(args);
    luma::ppm_note_refusal(in.lines, in.magic, in.magic_size, text, sizeof text);
    throw ppm_error("%s", text);
}
