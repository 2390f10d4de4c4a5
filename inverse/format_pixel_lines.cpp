// SPDX-License-Identifier: MIT
// The pixel listing's reference formatting and the choice of kernel.
#include "inverse/listing_kernels.h"

#include <cstdio>

namespace luma {

std::size_t format_pixel_lines_reference(const std::uint8_t* rgb, std::size_t pixels, char* out)
{
    char* p = out;
    for (std::size_t i = 0; i < pixels; ++i) {
        // At most pixel_line_max characters and snprintf's terminating zero,
        // formatted apart so that only the text reaches `out`.
        char line[pixel_line_max + 1];
        const int n = std::snprintf(line, sizeof line, "%d %d %d\n", rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
        for (int c = 0; c < n; ++c)
            *p++ = line[c];
    }
    return static_cast<std::size_t>(p - out);
}

pixel_lines_function format_pixel_lines_for(kernel k)
{
    switch (k) {
    case kernel::reference: return format_pixel_lines_reference;
#if LUMA_X86_KERNELS
    case kernel::avx2: return format_pixel_lines_avx2;
    case kernel::avx512: return format_pixel_lines_avx512;
#else
    case kernel::avx2:
    case kernel::avx512:
#endif
    case kernel::portable: return format_pixel_lines_portable;
    }
    return format_pixel_lines_portable;
}

std::size_t format_pixel_lines(kernel k, const std::uint8_t* rgb, std::size_t pixels, char* out)
{
    return format_pixel_lines_for(k)(rgb, pixels, out);
}

}  // namespace luma
