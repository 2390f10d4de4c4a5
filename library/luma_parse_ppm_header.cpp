// SPDX-License-Identifier: MIT
// The library's P6 header parser: the tools' header rules on a buffer.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "imageio/ppm_header_rules.h"
#include "luma.h"

namespace {

// Copies a message into the caller's room, cut to fit.
void tell(char* message, std::size_t message_size, const char* text)
{
    if (message != nullptr && message_size != 0)
        std::snprintf(message, message_size, "%s", text);
}

}  // namespace

extern "C" luma_status luma_parse_ppm_header(const std::uint8_t* bytes, std::size_t size, luma_ppm_header* header,
                                             char* message, std::size_t message_size)
{
    if (header == nullptr || (bytes == nullptr && size != 0) || (message == nullptr && message_size != 0))
        return LUMA_INVALID_ARGUMENT;
    char magic[4];
    const std::size_t magic_size = size < sizeof magic ? size : sizeof magic;
    if (magic_size != 0)
        std::memcpy(magic, bytes, magic_size);
    // Lines from the buffer, as the stream reader takes them from input.
    std::size_t at = 0;
    const auto next = [&](luma::ppm_header_line& line) {
        const void* newline = std::memchr(bytes + at, '\n', size - at);
        const auto n = newline != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(newline) - (bytes + at))
                                          : size - at;
        // Past the limit the line is refused whether or not its end is here.
        line.too_long = n > luma::ppm_line_limit;
        if (newline == nullptr && !line.too_long)
            return false;
        line.kept = n < luma::ppm_line_max ? n : luma::ppm_line_max;
        line.cut = n > luma::ppm_line_max;
        std::memcpy(line.bytes, bytes + at, line.kept);
        at += n + 1;
        return true;
    };
    if (size == 0) {
        tell(message, message_size, "input is empty; expected a binary PPM (P6) image on standard input");
        return LUMA_NEED_MORE_INPUT;
    }
    luma::image_header found{};
    luma::ppm_header_lines lines;
    char reason[384];
    switch (luma::ppm_scan_header(next, magic, magic_size, found, reason, sizeof reason, lines)) {
    case luma::ppm_scan::header: break;
    case luma::ppm_scan::ended:
        luma::ppm_refusalf(magic, magic_size, reason, sizeof reason, "input ends inside the image header");
        luma::ppm_note_refusal(lines, magic, magic_size, reason, sizeof reason);
        tell(message, message_size, reason);
        return LUMA_NEED_MORE_INPUT;
    case luma::ppm_scan::refused: tell(message, message_size, reason); return LUMA_BAD_HEADER;
    }
    // The header and the raster together must fit in one object.
    if (!luma::image_bytes_fit(found.width, found.height, at)) {
        luma::ppm_refusalf(magic, magic_size, reason, sizeof reason, "image of %dx%d pixels is too large to address", found.width,
                found.height);
        tell(message, message_size, reason);
        return LUMA_TOO_LARGE;
    }
    header->width = found.width;
    header->height = found.height;
    header->raster_offset = at;
    header->raster_bytes = static_cast<std::size_t>(luma::image_bytes(found.width, found.height));
    return LUMA_OK;
}
