// SPDX-License-Identifier: MIT
// Argument checks shared by the library's image conversions.
#include "library/image_extent.h"

namespace luma {
namespace {

// The bytes from a row's start to the end of the last row, or 0 when that
// does not fit in the address space from `at`.
std::size_t extent(const std::uint8_t* at, std::size_t stride, std::size_t row, std::size_t height)
{
    // (height - 1) * stride + row <= SIZE_MAX, written so it cannot wrap.
    if (height - 1 > (SIZE_MAX - row) / stride)
        return 0;
    const std::size_t bytes = (height - 1) * stride + row;
    if (reinterpret_cast<std::uintptr_t>(at) > UINTPTR_MAX - bytes)
        return 0;
    return bytes;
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
    const std::size_t row = 3 * static_cast<std::size_t>(width);  // below 3 * 2^31: no wrap
    if (src_stride < row || dst_stride < row)
        return LUMA_INVALID_ARGUMENT;
    const auto rows = static_cast<std::size_t>(height);
    const std::size_t src_bytes = extent(src, src_stride, row, rows);
    const std::size_t dst_bytes = extent(dst, dst_stride, row, rows);
    if (src_bytes == 0 || dst_bytes == 0)
        return LUMA_TOO_LARGE;
    // In place is the one overlap the kernels allow.
    if (src == dst && src_stride == dst_stride)
        return LUMA_OK;
    const auto s = reinterpret_cast<std::uintptr_t>(src);
    const auto d = reinterpret_cast<std::uintptr_t>(dst);
    if (s < d + dst_bytes && d < s + src_bytes)
        return LUMA_INVALID_ARGUMENT;
    return LUMA_OK;
}

}  // namespace luma
