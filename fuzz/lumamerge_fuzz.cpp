// SPDX-License-Identifier: MIT
// Fuzz target: the whole lumamerge pipeline, reader to image and listing, in
// memory; the listing is parsed back and compared with the written raster.
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "fuzz/pipeline.h"
#include "inverse/inverse.h"
#include "inverse/inverse_kernels.h"

// The core's names, unqualified.
using namespace luma;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte picks a pipe or a file for standard input.
    if (size < 1)
        return 0;
    const int in_fd = open_input(data + 1, size - 1, data[0] % 2 == 1);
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
            const raster ycc = ppm_read_raster(*in, w, hh);
            const double* m = inverse_matrix;
            raster rgb = lumamerge(ycc.get(), w, hh, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
            const std::size_t bytes = raster_size(w, hh);
            check_kernels("lumamerge", rgb.get(), bytes, [&](kernel k, std::uint8_t* into) {
                lumamerge_pixels(k, ycc.get(), into, bytes / 3, inverse_matrix);
            });
            ppm_write_image(out, w, hh, rgb);
            write_pixel_listing(out, rgb.get(), w, hh, std::vector<char>(pixel_listing_buffer_bytes).data());
            const std::string written = bytes_written(out.fd);
            const char* out_bytes = written.data();
            const std::size_t out_size = written.size();
            const std::size_t listing = check_written_image(out_bytes, out_size, w, hh, rgb.get());
            // The listing, written the slow and obvious way, must match byte for byte.
            std::string want;
            for (std::size_t i = 0; i < bytes; i += 3)
                want += std::to_string(rgb[i]) + " " + std::to_string(rgb[i + 1]) + " " + std::to_string(rgb[i + 2])
                        + "\n";
            if (out_size - listing != want.size() || want.compare(0, want.size(), out_bytes + listing, want.size()) != 0)
                fuzz_fail("pixel listing differs from the written raster");
        }
    } catch (const std::exception& e) {
        check_message(e.what());
    }
    close(out.fd);
    close(in_fd);
    return 0;
}
