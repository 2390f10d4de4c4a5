/* SPDX-License-Identifier: MIT */
/* A C caller of libluma: the chroma converted from an int, as C does it. */
#include "tests/support/c_caller.h"

luma_status c_rgb_to_ycc(const uint8_t* src, size_t src_stride, uint8_t* dst, size_t dst_stride, int width,
                         int height, int chroma)
{
    return luma_rgb_to_ycc(src, src_stride, dst, dst_stride, width, height, (luma_chroma)chroma);
}

const size_t c_chroma_size = sizeof(luma_chroma);
