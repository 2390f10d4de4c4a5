// SPDX-License-Identifier: MIT
// When the integer kernels may run a forward matrix.
#include "forward/forward_kernels.h"
#include "kernels/integer_matrix.h"

integer_matrix lumasplit_integer_form(const double c[9])
{
    integer_matrix m = integer_form(c);
    for (int r = 0; r < 3 && m.usable; ++r) {
        const std::int64_t offset = r == 0 ? 0 : lumasplit_chroma_offset;
        m.usable = integer_row_min(m, r, offset) >= 0 && integer_row_max(m, r, offset) < decimal_numerator_limit;
    }
    return m;
}
