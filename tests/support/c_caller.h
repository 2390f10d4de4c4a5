/* SPDX-License-Identifier: MIT */
/* Calls into libluma made from C (c_caller.c), where a chroma is whatever int
 * the caller converts to luma_chroma: C allows any value there, and the
 * library must refuse the unknown ones rather than hold a value its own
 * type cannot. */
#ifndef LUMA_TESTS_C_CALLER_H
#define LUMA_TESTS_C_CALLER_H

#include "luma.h"

#ifdef __cplusplus
extern "C" {
#endif

/* luma_rgb_to_ycc with `chroma` converted to luma_chroma by C. */
luma_status c_rgb_to_ycc(const uint8_t* src, size_t src_stride, uint8_t* dst, size_t dst_stride, int width,
                         int height, int chroma);

/* The size of luma_chroma as C compiles it, which C++ must see too. */
extern const size_t c_chroma_size;

#ifdef __cplusplus
}
#endif

#endif
