// SPDX-License-Identifier: MIT
// Fuzz target: the whole lumasplit pipeline, reader to writer, in memory.
// The first input byte picks the sampling mode; the rest is standard input.
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <vector>

#include "forward/forward.h"
#include "forward/forward_kernels.h"
#include "fuzz/pipeline.h"

// The core's names, unqualified.
using namespace luma;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int mode = data[0] % 4;  // 0 stands for every mode without decimation
    // The second byte picks a pipe or a file for standard input.
    if (size < 2)
        return 0;
    const int in_fd = open_input(data + 2, size - 2, data[1] % 2 == 1);
    if (in_fd < 0)
        return 0;
    auto in = std::make_unique<ppm_input>();
    in->fd = in_fd;
    ppm_output out{open_output()};
    try {
        const image_header h = ppm_read_header(*in);
        if (!claim_too_large(h.width, h.height, size)) {
            const int w = h.width;
            const int hh = h.height;
            const raster rgb = ppm_read_raster(*in, w, hh);
            const double* m = forward_matrix;
            raster full = lumasplit(rgb.get(), w, hh, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
            const std::size_t bytes = raster_size(w, hh);
            check_kernels("lumasplit", full.get(), bytes, [&](kernel k, std::uint8_t* into) {
                lumasplit_rows(k, rgb.get(), into, bytes / 3, 1, 1, m);
            });
            // Decimation must keep luma and give each pixel the chroma of the
            // first pixel of its group within the row.
            raster shared;
            if (mode == 2)
                shared = coldown_422(full.get(), w, hh);
            else if (mode == 3)
                shared = coldown_411(full.get(), w, hh);
            raster& final_raster = shared ? shared : full;
            // The tool's one pass, and every kernel's, must equal the stages.
            const int group = mode == 2 ? 2 : mode == 3 ? 4 : 1;
            const raster fused = lumasplit_decimated(rgb.get(), w, hh, group, m[0], m[1], m[2], m[3], m[4], m[5], m[6],
                                                     m[7], m[8]);
            if (bytes != 0 && std::memcmp(fused.get(), final_raster.get(), bytes) != 0)
                fuzz_fail("the one-pass transform and decimation differ from the stages");
            check_kernels("one pass", final_raster.get(), bytes, [&](kernel k, std::uint8_t* into) {
                lumasplit_rows(k, rgb.get(), into, static_cast<std::size_t>(w), static_cast<std::size_t>(hh),
                               static_cast<std::size_t>(group), m);
            });
            if (shared) {
                check_kernels("decimation", shared.get(), bytes, [&](kernel k, std::uint8_t* into) {
                    coldown_rows(k, full.get(), into, static_cast<std::size_t>(w), static_cast<std::size_t>(hh),
                                 static_cast<std::size_t>(group));
                });
                // Walk the pixels, not the rows: a 0 x 2^31 image has no pixels.
                for (std::size_t i = 0; i < bytes; i += 3) {
                    const std::size_t x = i / 3 % static_cast<std::size_t>(w);
                    const std::size_t first = i - (x % static_cast<std::size_t>(group)) * 3;
                    if (shared[i] != full[i] || shared[i + 1] != full[first + 1] || shared[i + 2] != full[first + 2])
                        fuzz_fail("decimated pixel is not its group's chroma with its own luma");
                }
            }
            ppm_write_image(out, w, hh, final_raster);
            const std::string written = bytes_written(out.fd);
            if (check_written_image(written.data(), written.size(), w, hh, final_raster.get()) != written.size())
                fuzz_fail("bytes written after the image");
        }
    } catch (const std::exception& e) {
        check_message(e.what());
    }
    close(out.fd);
    close(in_fd);
    return 0;
}
