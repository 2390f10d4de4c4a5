// SPDX-License-Identifier: MIT
// The one sentence for an image whose memory cannot be had.
#include "imageio/ppm.h"

#include <cstdio>

void ppm_out_of_memory_text(int width, int height, char* out, std::size_t room) noexcept
{
    // Integers only: snprintf needs no memory for those.
    if (std::snprintf(out, room, "out of memory for a %dx%d image (%llu bytes)", width, height,
                      static_cast<unsigned long long>(luma::image_bytes(width, height)))
        < 0)
        out[0] = '\0';
}
