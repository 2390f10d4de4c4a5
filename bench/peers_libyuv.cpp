// SPDX-License-Identifier: MIT
// libyuv's closest calls to the library's, for peers_bench. libyuv names
// packed formats by their little-endian word, so bytes R, G, B in memory are
// its "RAW". It has no call from three-byte RGB to 4:4:4 or 4:2:2: like a
// caller of it, these expand each strip of rows to its four-byte ARGB first,
// into a buffer that stays in cache, and convert that. Its Y/Cb/Cr is
// planar, and its 4:2:0 (the one call from three-byte RGB) holds as many
// chroma samples as 4:1:1.
#include <libyuv.h>

#include <algorithm>
#include <memory>
#include <string>

#include "bench/peers_bench.h"

namespace peers {

namespace {

constexpr int rgb_stride = 3 * width;
constexpr int argb_stride = 4 * width;
// Rows a strip, 256 KiB of ARGB: strips of 2 to 16 rows ran at about the same
// speed here, 1 and 64 slower.
constexpr int strip_rows = 8;

const std::string strips = std::to_string(strip_rows) + "-row strips";

struct planes {
    std::vector<std::uint8_t> y, u, v;
    int chroma_stride;
    planes(int chroma_width, int chroma_height)
        : y(pixels),
          u(static_cast<std::size_t>(chroma_width) * static_cast<std::size_t>(chroma_height)),
          v(u.size()),
          chroma_stride(chroma_width)
    {
    }
};

// RAWToARGB a strip at a time, then `to_yuv` (ARGBToI444, ARGBToJ422) on it.
template <class to_yuv>
runner through_argb(int chroma_width, to_yuv convert)
{
    auto out = std::make_shared<planes>(chroma_width, height);
    auto argb = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(argb_stride) * strip_rows);
    return [out, argb, convert] {
        for (int row = 0; row < height; row += strip_rows) {
            const int rows = std::min(strip_rows, height - row);
            const std::size_t r = static_cast<std::size_t>(row);
            const std::size_t chroma = r * static_cast<std::size_t>(out->chroma_stride);
            libyuv::RAWToARGB(rgb().data() + r * rgb_stride, rgb_stride, argb->data(), argb_stride, width, rows);
            convert(argb->data(), argb_stride, out->y.data() + r * width, width, out->u.data() + chroma,
                    out->chroma_stride, out->v.data() + chroma, out->chroma_stride, width, rows);
        }
    };
}

[[maybe_unused]] const bool added[] = {
    add_peer({"luma_rgb_to_ycc 4:4:4", "libyuv RAWToARGB + ARGBToI444, " + strips,
              [] { return through_argb(width, libyuv::ARGBToI444); }}),
    add_peer({"luma_rgb_to_ycc 4:2:2", "libyuv RAWToARGB + ARGBToJ422, " + strips,
              [] { return through_argb((width + 1) / 2, libyuv::ARGBToJ422); }}),
    add_peer({"luma_rgb_to_ycc 4:1:1", "libyuv RAWToJ420",
              [] {
                  auto out = std::make_shared<planes>((width + 1) / 2, (height + 1) / 2);
                  return runner([out] {
                      libyuv::RAWToJ420(rgb().data(), rgb_stride, out->y.data(), width, out->u.data(),
                                        out->chroma_stride, out->v.data(), out->chroma_stride, width, height);
                  });
              }}),
    // Cb and Cr swapped with the matrix for swapped planes is how libyuv
    // writes R, G, B in memory order from its RGB24 call.
    add_peer({"luma_ycc_to_rgb", "libyuv I444ToRGB24Matrix, kYvuJPEGConstants",
              [] {
                  auto out = std::make_shared<std::vector<std::uint8_t>>(3 * pixels);
                  return runner([out] {
                      libyuv::I444ToRGB24Matrix(ycc_plane(0).data(), width, ycc_plane(2).data(), width,
                                                ycc_plane(1).data(), width, out->data(), rgb_stride,
                                                &libyuv::kYvuJPEGConstants, width, height);
                  });
              }}),
};

}  // namespace

}  // namespace peers
