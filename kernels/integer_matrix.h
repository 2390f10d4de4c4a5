// SPDX-License-Identifier: MIT
// Colour matrices whose weights are four-decimal numbers, as integers.
//
// When every weight is the double nearest to k/10000 for an integer k, the
// exact value of a weighted sum of integer samples (with an integer offset)
// is N/10000 for an integer N, and the double evaluation that defines the
// results differs from it by far less than 1/10000. It therefore truncates to
// N/10000 rounded toward zero, unless N is a multiple of 10000: there the
// double roundings decide, and the pixel must be evaluated in doubles. Such a
// pixel needs no double evaluation when every sample that a non-integer
// weight meets is zero, since every product and sum is then exact.
//
// Everything here is constexpr, so that the portable kernels build the tables
// of the tools' matrices at compile time, and inline functions here are
// compiled for the baseline instruction set in every unit.
#pragma once

#include <bit>
#include <cstdint>

namespace luma {

struct integer_matrix {
    bool usable;          // every weight is nearest to k/10000 with |k| < 2^15
    std::int16_t k[9];    // row-major, as the matrix
    bool inexact[3];      // some row weighs input i by a non-integer
};

// The integer form of the nine weights m[0..8]; usable is false when a weight
// is not of that form.
constexpr integer_matrix integer_form(const double m[9])
{
    integer_matrix out{};
    out.usable = true;
    for (int i = 0; i < 9; ++i) {
        const double scaled = m[i] * 10000.0;
        const double magnitude = scaled < 0 ? -scaled : scaled;
        if (!(magnitude < 32767.5)) {  // also refuses NaN and infinities
            out.usable = false;
            return out;
        }
        // Rounded half away from zero; where adding 0.5 rounds, the weight is
        // no four-decimal number and the check below refuses it either way.
        const auto whole = static_cast<long>(magnitude + 0.5);
        const long k = scaled < 0 ? -whole : whole;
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

// The smallest and largest numerator that row r of `m` gives for samples
// 0..255, with `offset` (already times 10000) added.
constexpr std::int64_t integer_row_min(const integer_matrix& m, int r, std::int64_t offset)
{
    std::int64_t n = offset;
    for (int i = 0; i < 3; ++i)
        if (m.k[3 * r + i] < 0)
            n += 255 * std::int64_t{m.k[3 * r + i]};
    return n;
}

constexpr std::int64_t integer_row_max(const integer_matrix& m, int r, std::int64_t offset)
{
    std::int64_t n = offset;
    for (int i = 0; i < 3; ++i)
        if (m.k[3 * r + i] > 0)
            n += 255 * std::int64_t{m.k[3 * r + i]};
    return n;
}

// Whether two usable forms have the same weights.
constexpr bool same_weights(const integer_matrix& a, const integer_matrix& b)
{
    for (int i = 0; i < 9; ++i)
        if (a.k[i] != b.k[i])
            return false;
    return true;
}

// float(N) times this is at least N/10000 and truncates to exactly N/10000
// (rounded down) for every 0 <= N < 2560000: it is the float just above
// 1/10000. Vector kernels divide with it; a test checks every N.
inline constexpr float decimal_quotient_scale = 0x1.a36e3p-14f;
static_assert(std::bit_cast<std::uint32_t>(decimal_quotient_scale) == 0x38d1b718u,
              "the float just above 0.0001f");

// The numerators that the vector kernels divide stay below this.
inline constexpr std::int32_t decimal_numerator_limit = 2560000;

// k * v / 10000 in 32.32 fixed point, rounded to nearest: three of them sum
// to within 1.5 units of the exact value, so the integer part of the sum is
// exact wherever the numerator is not a multiple of 10000, and the fraction
// of the sum is then at least 2^32 / 10000 away from 0 and 1.
constexpr std::int64_t decimal_fixed_point(std::int64_t k_times_v)
{
    const std::int64_t scaled = k_times_v * (std::int64_t{1} << 32);
    return scaled >= 0 ? (scaled + 5000) / 10000 : -((-scaled + 5000) / 10000);
}

// Whether a sum of three decimal_fixed_point terms (plus exact offsets) may
// stand for a multiple of 10000: its fraction lies within 2 units of 0 or 1.
constexpr bool decimal_fixed_point_near_integer(std::int64_t sum)
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(sum) + 2) < 4;
}

}  // namespace luma
