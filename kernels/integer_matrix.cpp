// SPDX-License-Identifier: MIT
// Recognising four-decimal weights and bounding the sums they give.
#include "kernels/integer_matrix.h"

#include <cmath>

integer_matrix integer_form(const double m[9])
{
    integer_matrix out{};
    out.usable = true;
    for (int i = 0; i < 9; ++i) {
        const double scaled = m[i] * 10000.0;
        if (!(std::fabs(scaled) < 32767.5)) {  // also refuses NaN and infinities
            out.usable = false;
            return out;
        }
        const long k = std::lround(scaled);
        // Division is correctly rounded, so k / 10000.0 is the double nearest
        // to k/10000: the weight must be exactly that.
        if (static_cast<double>(k) / 10000.0 != m[i]) {
            out.usable = false;
            return out;
        }
        out.k[i] = static_cast<std::int16_t>(k);
        if (k % 10000 != 0)
            out.inexact[i % 3] = true;
    }
    return out;
}

std::int64_t integer_row_min(const integer_matrix& m, int r, std::int64_t offset)
{
    std::int64_t n = offset;
    for (int i = 0; i < 3; ++i)
        if (m.k[3 * r + i] < 0)
            n += 255 * std::int64_t{m.k[3 * r + i]};
    return n;
}

std::int64_t integer_row_max(const integer_matrix& m, int r, std::int64_t offset)
{
    std::int64_t n = offset;
    for (int i = 0; i < 3; ++i)
        if (m.k[3 * r + i] > 0)
            n += 255 * std::int64_t{m.k[3 * r + i]};
    return n;
}
