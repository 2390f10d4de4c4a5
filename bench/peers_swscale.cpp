// SPDX-License-Identifier: MIT
// libswscale's sws_scale between the same pixel formats as the library's
// calls, for peers_bench: packed RGB24 and planar Y/Cb/Cr of the same
// chroma sharing, no scaling, point sampling (the library's shared chroma is
// that of a group's first pixel), BT.601 in full range like the library's
// matrices. One context per job, made before it is timed; one thread.
extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdlib>
#include <memory>

#include "bench/peers_bench.h"

namespace peers {

namespace {

struct job {
    std::shared_ptr<SwsContext> context;
    std::vector<std::uint8_t> planes[3];
    int strides[3];
};

std::shared_ptr<SwsContext> context(AVPixelFormat from, AVPixelFormat to)
{
    std::shared_ptr<SwsContext> c(sws_getContext(width, height, from, width, height, to, SWS_POINT, nullptr, nullptr,
                                                 nullptr),
                                  sws_freeContext);
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    if (!c || sws_setColorspaceDetails(c.get(), bt601, 1, bt601, 1, 0, 1 << 16, 1 << 16) < 0)
        std::abort();
    return c;
}

// RGB24 into planar Y/Cb/Cr with chroma `chroma_width` samples a row.
runner forward(AVPixelFormat to, int chroma_width)
{
    auto j = std::make_shared<job>();
    j->context = context(AV_PIX_FMT_RGB24, to);
    j->strides[0] = width;
    j->strides[1] = j->strides[2] = chroma_width;
    j->planes[0].resize(pixels);
    for (int c = 1; c < 3; ++c)
        j->planes[c].resize(static_cast<std::size_t>(chroma_width) * height);
    return [j] {
        const std::uint8_t* src[] = {rgb().data()};
        const int src_stride[] = {3 * width};
        std::uint8_t* dst[] = {j->planes[0].data(), j->planes[1].data(), j->planes[2].data()};
        if (sws_scale(j->context.get(), src, src_stride, 0, height, dst, j->strides) != height)
            std::abort();
    };
}

[[maybe_unused]] const bool added[] = {
    add_peer({"luma_rgb_to_ycc 4:4:4", "sws_scale RGB24 to YUV444P",
              [] { return forward(AV_PIX_FMT_YUV444P, width); }}),
    add_peer({"luma_rgb_to_ycc 4:2:2", "sws_scale RGB24 to YUV422P",
              [] { return forward(AV_PIX_FMT_YUV422P, (width + 1) / 2); }}),
    add_peer({"luma_rgb_to_ycc 4:1:1", "sws_scale RGB24 to YUV411P",
              [] { return forward(AV_PIX_FMT_YUV411P, (width + 3) / 4); }}),
    add_peer({"luma_ycc_to_rgb", "sws_scale YUV444P to RGB24",
              [] {
                  auto j = std::make_shared<job>();
                  j->context = context(AV_PIX_FMT_YUV444P, AV_PIX_FMT_RGB24);
                  j->strides[0] = 3 * width;
                  j->planes[0].resize(3 * pixels);
                  return runner([j] {
                      const std::uint8_t* src[] = {ycc_plane(0).data(), ycc_plane(1).data(), ycc_plane(2).data()};
                      const int src_stride[] = {width, width, width};
                      std::uint8_t* dst[] = {j->planes[0].data()};
                      if (sws_scale(j->context.get(), src, src_stride, 0, height, dst, j->strides) != height)
                          std::abort();
                  });
              }}),
};

}  // namespace

}  // namespace peers
