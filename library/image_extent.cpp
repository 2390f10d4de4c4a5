// SPDX-License-Identifier: MIT
// Argument checks shared by the library's image conversions.
#include "library/image_extent.h"

namespace luma {
namespace {

// One image's rows: `rows` of `row` bytes from `at`, `stride` apart, and the
// `bytes` from the first row's start to the last row's end.
struct rows_span {
    std::uintptr_t at;
    std::size_t stride;
    std::size_t row;
    std::size_t rows;
    std::size_t bytes;
};

// The bytes from a row's start to the end of the last row, or 0 when that
// exceeds PTRDIFF_MAX (no object is larger, and pointers further apart
// cannot be subtracted) or runs past the end of the address space.
std::size_t extent(const std::uint8_t* at, std::size_t stride, std::size_t row, std::size_t height)
{
    constexpr auto limit = static_cast<std::size_t>(PTRDIFF_MAX);
    // (height - 1) * stride + row <= limit, with row <= stride <= limit, so
    // that neither side wraps.
    if (height - 1 > (limit - row) / stride)
        return 0;
    const std::size_t bytes = (height - 1) * stride + row;
    if (reinterpret_cast<std::uintptr_t>(at) > UINTPTR_MAX - bytes)
        return 0;
    return bytes;
}

// Whether some row of `a` shares a byte with some row of `b`. Spans that
// interleave without meeting (the left half of a padded frame and its right
// half, the two fields of an interlaced frame) share none.
bool rows_meet(const rows_span& a, const rows_span& b)
{
    if (a.at >= b.at + b.bytes || b.at >= a.at + a.bytes)
        return false;
    for (std::size_t i = 0; i < a.rows; ++i) {
        const std::uintptr_t begin = a.at + i * a.stride;
        const std::uintptr_t end = begin + a.row;
        if (end <= b.at)
            continue;
        if (begin >= b.at + b.bytes)
            return false;
        // The first row of b that ends after `begin`: it alone can meet this
        // row, as every later one starts later still.
        const std::size_t j = begin < b.at + b.row ? 0 : (begin - b.at - b.row) / b.stride + 1;
        if (j < b.rows && b.at + j * b.stride < end)
            return true;
    }
    return false;
}

}  // namespace

luma_status check_image_pair(const std::uint8_t* src, std::size_t src_stride, const std::uint8_t* dst,
                             std::size_t dst_stride, int width, int height)
{
    if (width < 0 || height < 0)
        return LUMA_INVALID_ARGUMENT;
    if (width == 0 || height == 0)
        return LUMA_OK;
    if (src == nullptr || dst == nullptr)
        return LUMA_INVALID_ARGUMENT;
    // A stride above PTRDIFF_MAX is a negative one converted to size_t.
    constexpr auto limit = static_cast<std::size_t>(PTRDIFF_MAX);
    // With a 32-bit size_t one row alone may exceed PTRDIFF_MAX (and 3 *
    // width wrap); with a 64-bit one it never does.
    if (static_cast<std::size_t>(width) > limit / 3)
        return LUMA_TOO_LARGE;
    const std::size_t row = 3 * static_cast<std::size_t>(width);
    if (src_stride < row || dst_stride < row || src_stride > limit || dst_stride > limit)
        return LUMA_INVALID_ARGUMENT;
    const auto rows = static_cast<std::size_t>(height);
    const std::size_t src_bytes = extent(src, src_stride, row, rows);
    const std::size_t dst_bytes = extent(dst, dst_stride, row, rows);
    if (src_bytes == 0 || dst_bytes == 0)
        return LUMA_TOO_LARGE;
    // In place is the one overlap the kernels allow.
    if (src == dst && src_stride == dst_stride)
        return LUMA_OK;
    const rows_span s{reinterpret_cast<std::uintptr_t>(src), src_stride, row, rows, src_bytes};
    const rows_span d{reinterpret_cast<std::uintptr_t>(dst), dst_stride, row, rows, dst_bytes};
    return rows_meet(s, d) ? LUMA_INVALID_ARGUMENT : LUMA_OK;
}

}  // namespace luma
