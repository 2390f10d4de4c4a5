// SPDX-License-Identifier: MIT
// Reader of the P6 header: magic line, comment lines, size line, maxval line.
#include "imageio/ppm.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "imageio/descriptor_io.h"
#include "imageio/ppm_header_rules.h"
#include "imageio/ppm_input_internal.h"

namespace {

// Consumes one line through its newline, keeping its first ppm_line_max
// bytes; of a line longer than ppm_line_limit, only its first
// ppm_line_limit + 1 bytes, marking it too long. Returns false when the
// input ends first.
bool read_line(ppm_input& in, luma::ppm_header_line& line)
{
    line.kept = 0;
    line.cut = false;
    line.too_long = false;
    for (std::size_t length = 0;;) {
        if (in.begin == in.end && !input_fill(in))
            return false;
        // The rest of the line, or of the buffer, in one step.
        const std::uint8_t* const start = in.buffer + in.begin;
        const std::size_t available = in.end - in.begin;
        const void* newline = std::memchr(start, '\n', available);
        std::size_t n = newline != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(newline) - start)
                                           : available;
        if (n > luma::ppm_line_limit - length) {
            n = luma::ppm_line_limit + 1 - length;
            newline = nullptr;
            line.too_long = true;
        }
        const std::size_t keep = n < ppm_line_max - line.kept ? n : ppm_line_max - line.kept;
        std::memcpy(line.bytes + line.kept, start, keep);
        line.kept += keep;
        if (keep < n)
            line.cut = true;
        in.begin += n;
        length += n;
        if (line.too_long)
            return true;
        if (newline != nullptr) {
            ++in.begin;
            return true;
        }
    }
}

}  // namespace

image_header ppm_read_header(ppm_input& in)
{
    image_header header{};
    char reason[384];
    const auto next = [&in](luma::ppm_header_line& line) { return read_line(in, line); };
    switch (luma::ppm_scan_header(next, in.magic, in.magic_size, header, reason, sizeof reason, in.lines)) {
    case luma::ppm_scan::header: break;
    case luma::ppm_scan::ended:
        if (in.magic_size == 0)
            throw ppm_error("input is empty; expected a binary PPM (P6) image on standard input");
        refuse_input(in, "input ends inside the image header");
    case luma::ppm_scan::refused: throw ppm_error("%s", reason);
    }
    return header;
}
