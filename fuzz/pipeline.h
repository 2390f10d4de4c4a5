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
#include "kernels/kernel.h"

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

// Every kernel set this machine runs must write `want` (bytes long):
// run(k, out) runs the stage's kernel k into out.
template <class Run>
void check_kernels(const char* stage, const std::uint8_t* want, std::size_t bytes, Run run)
{
    std::vector<std::uint8_t> got(bytes);
    for (luma::kernel k : luma::kernels_built) {
        if (!luma::kernel_runs_here(k))
            continue;
        run(k, got.data());
        if (bytes != 0 && std::memcmp(got.data(), want, bytes) != 0)
            fuzz_fail((std::string(stage) + ": the " + luma::kernel_name(k) + " kernel differs").c_str());
    }
}
