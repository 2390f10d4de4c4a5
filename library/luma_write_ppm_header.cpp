// SPDX-License-Identifier: MIT
// The library's P6 header writer: the header the tools write.
#include <cstdio>
#include <cstring>

#include "luma.h"

// Formats the header in a local buffer first, so a caller's buffer that is too small is left
// untouched; the copy carries no terminating NUL.
extern "C" luma_status luma_write_ppm_header(int width, int height, char* out, std::size_t out_size,
                                             std::size_t* written)
{
    if (width < 0 || height < 0 || written == nullptr || (out == nullptr && out_size != 0))
        return LUMA_INVALID_ARGUMENT;
    // The longest header, with two ten-digit numbers, takes 29 characters and a NUL.
    char text[32];
    const int n = std::snprintf(text, sizeof text, "P6\n%d %d\n255\n", width, height);
    if (n < 0)
        return LUMA_INVALID_ARGUMENT;
    const auto length = static_cast<std::size_t>(n);
    if (out_size < length)
        return LUMA_BUFFER_TOO_SMALL;
    std::memcpy(out, text, length);
    *written = length;
    return LUMA_OK;
}
