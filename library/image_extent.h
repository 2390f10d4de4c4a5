// SPDX-License-Identifier: MIT
// The checks every image call of the library makes before touching a byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "luma.h"

namespace luma {

// Validates a source and a destination image of `height` rows of 3 * width
// bytes, `src_stride` and `dst_stride` bytes apart, as luma.h states: LUMA_OK
// for an empty image first (then nothing may be touched), and for images
// whose rows share no byte, or all of them (in place).
luma_status check_image_pair(const std::uint8_t* src, std::size_t src_stride, const std::uint8_t* dst,
                             std::size_t dst_stride, int width, int height);

}  // namespace luma
