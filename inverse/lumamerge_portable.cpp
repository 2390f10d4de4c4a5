// SPDX-License-Identifier: MIT
// lumamerge's colour transform on integer numerators, for any machine.
#include "inverse/inverse_kernels.h"
#include "kernels/integer_matrix.h"

#include <algorithm>

void lumamerge_pixels_portable(const std::uint8_t* ycc, std::uint8_t* out, std::size_t pixels, const double d[9])
{
    const integer_matrix m = integer_form(d);
    if (!m.usable) {
        lumamerge_pixels_reference(ycc, out, pixels, d);
        return;
    }
    // k * v for each weight and sample value (Y as it is, Cb and Cr less 128).
    std::int32_t t[9][256];
    for (int k = 0; k < 9; ++k)
        for (int v = 0; v < 256; ++v)
            t[k][v] = m.k[k] * (k % 3 == 0 ? v : v - 128);
    // Samples that meet a non-integer weight: Y itself, Cb and Cr as offsets
    // from 128, so zero means the sample adds nothing inexact.
    const bool inexact[3] = {m.inexact[0], m.inexact[1], m.inexact[2]};
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* s = ycc + 3 * i;
        const bool exact = (!inexact[0] || s[0] == 0) && (!inexact[1] || s[1] == 128) && (!inexact[2] || s[2] == 128);
        bool boundary = false;
        for (int r = 0; r < 3; ++r) {
            const std::int32_t n = std::clamp(t[3 * r][s[0]] + t[3 * r + 1][s[1]] + t[3 * r + 2][s[2]],
                                              lumamerge_numerator_low, lumamerge_numerator_high);
            boundary |= n % 10000 == 0;
            out[3 * i + static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(n / 10000);
        }
        if (boundary && !exact)
            lumamerge_pixels_reference(s, out + 3 * i, 1, d);
    }
}
