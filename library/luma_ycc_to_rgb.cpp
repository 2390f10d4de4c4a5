// SPDX-License-Identifier: MIT
// The library's Y/Cb/Cr to RGB: lumamerge's kernels over the caller's rows.
#include "inverse/inverse_kernels.h"
#include "library/image_extent.h"

// Lets check_image_pair judge the arguments before any byte is touched, then runs the setup for
// the chosen kernel and the inverse matrix over the rows. An empty image passes the check too, so
// it returns here before the kernels see it.
extern "C" luma_status luma_ycc_to_rgb(const std::uint8_t* src, std::size_t src_stride, std::uint8_t* dst,
                                       std::size_t dst_stride, int width, int height)
{
    const luma_status status = luma::check_image_pair(src, src_stride, dst, dst_stride, width, height);
    if (status != LUMA_OK || width == 0 || height == 0)
        return status;
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    const luma::lumamerge_setup s = luma::lumamerge_setup_for(luma::kernel_chosen(), luma::inverse_matrix);
    luma::lumamerge_rows(s, src, src_stride, dst, dst_stride, w, h);
    return LUMA_OK;
}
