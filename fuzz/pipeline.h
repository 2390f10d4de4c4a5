// SPDX-License-Identifier: MIT
// The end of both fuzzed pipelines: the output as the reader sees it again.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "imageio/ppm.h"

// Checks that `out` (size bytes) is exactly "P6\n<w> <h>\n255\n" followed by
// the raster bytes, and returns the offset of what follows the raster.
inline std::size_t check_written_image(const char* out, std::size_t size, int width, int height,
                                       const std::uint8_t* pixels)
{
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    const std::size_t bytes = raster_size(width, height);
    if (size < header.size() + bytes || std::memcmp(out, header.data(), header.size()) != 0)
        fuzz_fail("written header is not the fixed P6 header");
    if (bytes != 0 && std::memcmp(out + header.size(), pixels, bytes) != 0)
        fuzz_fail("written raster differs from the final raster");
    // The reader must take back exactly what the writer wrote.
    const int again = open_input(reinterpret_cast<const std::uint8_t*>(out), size, false);
    auto in = std::make_unique<ppm_input>();
    in->fd = again;
    const image_header h = ppm_read_header(*in);
    if (h.width != width || h.height != height)
        fuzz_fail("written header does not read back");
    const raster back = ppm_read_raster(*in, width, height);
    if (offset_of(again) != header.size() + bytes || (bytes != 0 && std::memcmp(back.get(), pixels, bytes) != 0))
        fuzz_fail("written image does not read back");
    close(again);
    return header.size() + bytes;
}

// A colour-transform kernel as the stages and the tests call it.
using pixel_kernel = void (*)(const std::uint8_t*, std::uint8_t*, std::size_t, const double*);

struct named_kernel {
    const char* name;
    pixel_kernel run;
};

// The stage's output `converted` of `in` must be the reference's bytes, and so
// must every kernel in `fast`, on any content and any pixel count (the vector
// kernels' tails included).
inline void check_kernels(const char* stage, pixel_kernel reference, const std::vector<named_kernel>& fast,
                          const double* matrix, const std::uint8_t* in, const std::uint8_t* converted,
                          std::size_t pixels)
{
    std::vector<std::uint8_t> want(3 * pixels), got(3 * pixels);
    reference(in, want.data(), pixels, matrix);
    if (!std::equal(want.begin(), want.end(), converted))
        fuzz_fail((std::string(stage) + " differs from the reference evaluation").c_str());
    for (const named_kernel& k : fast) {
        k.run(in, got.data(), pixels, matrix);
        if (got != want)
            fuzz_fail((std::string(k.name) + " kernel differs from the reference").c_str());
    }
}
