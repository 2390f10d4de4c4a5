// SPDX-License-Identifier: MIT
// Fuzz target: lumamerge as the tool runs it, reader to stream driver (the
// image pass, then the listing pass), in memory, held to the whole-raster
// stage lumamerge and to the listing written the slow and obvious way. The
// first driver_choice_bytes input bytes pick how the driver runs; the rest
// is standard input.
#include <string>

#include "fuzz/pipeline.h"
#include "inverse/inverse.h"
#include "inverse/inverse_kernels.h"

// The core's names, unqualified.
using namespace luma;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < driver_choice_bytes)
        return 0;
    const driver_choice choice = choose_driver(data);
    driven d;
    if (!drive(data + driver_choice_bytes, size - driver_choice_bytes, choice, inverse_stage(choice.kernel), d))
        return 0;
    const int w = d.width;
    const int h = d.height;
    const std::size_t bytes = raster_size(w, h);
    const double* m = inverse_matrix;
    const raster rgb = lumamerge(d.input.get(), w, h, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
    const std::size_t listing = check_written_image(d.written.data(), d.written.size(), w, h, rgb.get());
    std::string want;
    for (std::size_t i = 0; i < bytes; i += 3)
        want += std::to_string(rgb[i]) + " " + std::to_string(rgb[i + 1]) + " " + std::to_string(rgb[i + 2]) + "\n";
    if (d.written.compare(listing, std::string::npos, want) != 0)
        fuzz_fail("pixel listing differs from the written raster");
    return 0;
}
