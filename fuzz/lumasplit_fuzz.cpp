// SPDX-License-Identifier: MIT
// Fuzz target: lumasplit as the tool runs it, reader to stream driver, in
// memory, held to the whole-raster stages: lumasplit, then coldown_422 or
// coldown_411. The first input byte picks the sampling mode, the next
// driver_choice_bytes how the driver runs; the rest is standard input.
#include "forward/forward.h"
#include "forward/forward_kernels.h"
#include "fuzz/pipeline.h"

// The core's names, unqualified.
using namespace luma;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 + driver_choice_bytes)
        return 0;
    const int mode = data[0] % 4;  // 0 stands for every mode without decimation
    const driver_choice choice = choose_driver(data + 1);
    driven d;
    if (!drive(data + 1 + driver_choice_bytes, size - 1 - driver_choice_bytes, choice, forward_stage(mode, choice.kernel), d))
        return 0;
    const int w = d.width;
    const int h = d.height;
    const std::size_t bytes = raster_size(w, h);
    const double* m = forward_matrix;
    const raster full = lumasplit(d.input.get(), w, h, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
    raster shared;
    if (mode == 2)
        shared = coldown_422(full.get(), w, h);
    else if (mode == 3)
        shared = coldown_411(full.get(), w, h);
    if (shared) {
        const std::size_t group = mode == 2 ? 2 : 4;
        check_kernels("decimation", shared.get(), bytes, [&](kernel k, std::uint8_t* into) {
            coldown_rows(k, full.get(), into, static_cast<std::size_t>(w), static_cast<std::size_t>(h), group);
        });
        // Decimation keeps luma and gives each pixel the chroma of the first
        // pixel of its group within the row. Walk the pixels, not the rows:
        // a 0 x 2^31 image has no pixels.
        for (std::size_t i = 0; i < bytes; i += 3) {
            const std::size_t x = i / 3 % static_cast<std::size_t>(w);
            const std::size_t first = i - (x % group) * 3;
            if (shared[i] != full[i] || shared[i + 1] != full[first + 1] || shared[i + 2] != full[first + 2])
                fuzz_fail("decimated pixel is not its group's chroma with its own luma");
        }
    }
    if (check_written_image(d.written.data(), d.written.size(), w, h, shared ? shared.get() : full.get())
        != d.written.size())
        fuzz_fail("bytes written after the image");
    return 0;
}
