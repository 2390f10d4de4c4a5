// SPDX-License-Identifier: MIT
// The library's RGB to Y/Cb/Cr: lumasplit's kernels over the caller's rows.
#include "forward/forward_kernels.h"
#include "library/image_extent.h"

extern "C" luma_status luma_rgb_to_ycc(const std::uint8_t* src, std::size_t src_stride, std::uint8_t* dst,
                                       std::size_t dst_stride, int width, int height, luma_chroma chroma)
{
    // An empty image succeeds whatever the other arguments; then the chroma.
    if (width >= 0 && height >= 0 && (width == 0 || height == 0))
        return LUMA_OK;
    if (chroma != LUMA_CHROMA_444 && chroma != LUMA_CHROMA_422 && chroma != LUMA_CHROMA_411)
        return LUMA_INVALID_ARGUMENT;
    const luma_status status = luma::check_image_pair(src, src_stride, dst, dst_stride, width, height);
    if (status != LUMA_OK)
        return status;
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    const auto group = static_cast<std::size_t>(chroma);
    const luma::lumasplit_setup s = luma::lumasplit_setup_for(luma::kernel_chosen(), luma::forward_matrix, group);
    luma::lumasplit_rows(s, src, src_stride, dst, dst_stride, w, h);
    return LUMA_OK;
}
