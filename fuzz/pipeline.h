// SPDX-License-Identifier: MIT
// Both fuzzed pipelines as the tools run them: the input read and opened,
// the stream driver cut and threaded as the fuzz input's first bytes say, and
// its output as the reader sees it again.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "imageio/ppm.h"
#include "kernels/kernel.h"
#include "tests/support/stream_cases.h"
#include "tool/stream.h"

// How a fuzz input runs the driver, from its first driver_choice_bytes bytes:
// byte 0 picks a pipe or a file for standard input (bit 0), the workers
// (bits 1-2: 1 to 4) and the kernel set among those this CPU runs (bits 3-7);
// byte 1 the image block and byte 2 the listing block in pixels, 0 for the
// tools' own sizes. Small blocks put the edges of blocks, of pieces of long
// rows and of the listing inside small images.
struct driver_choice {
    bool piped = false;
    unsigned workers = 1;
    luma::kernel kernel = luma::kernel::reference;
    std::size_t block = 0;
    std::size_t listing_block = 0;
};

inline constexpr std::size_t driver_choice_bytes = 3;

inline driver_choice choose_driver(const std::uint8_t* bytes)
{
    std::vector<luma::kernel> here;
    for (luma::kernel k : luma::kernels_built)
        if (luma::kernel_runs_here(k))
            here.push_back(k);
    driver_choice c;
    c.piped = (bytes[0] & 1) != 0;
    c.workers = 1 + ((bytes[0] >> 1) & 3u);
    c.kernel = here[static_cast<std::size_t>(bytes[0] >> 3) % here.size()];
    c.block = bytes[1];
    c.listing_block = bytes[2];
    return c;
}

// What the driver made of an input that the reader accepted.
struct driven {
    int width = 0;
    int height = 0;
    std::string written;  // the whole output
    raster input;         // the raster as the whole-raster reader reads it
};

// Reads the header of `data` (size bytes) and opens its raster from the
// descriptor that `c` picks, as the tools do, then runs `stage` (built with c's
// kernel) through the stream driver into a memory file. Returns false where
// the reader refused the input (its message checked). Once the raster is
// open nothing may fail: the output is a memory file and the input is all
// there.
inline bool drive(const std::uint8_t* data, std::size_t size, const driver_choice& c, const stream_stage& stage, driven& d)
{
    const int in_fd = open_input(data, size, c.piped);
    if (in_fd < 0)
        return false;
    auto in = std::make_unique<ppm_input>();
    in->fd = in_fd;
    ppm_raster_source src;
    try {
        const image_header h = ppm_read_header(*in);
        src = ppm_open_raster(*in, h.width, h.height);
    } catch (const std::exception& e) {
        check_message(e.what());
        close(in_fd);
        return false;
    }
    d.width = src.width;
    d.height = src.height;
    const auto w = static_cast<std::size_t>(src.width);
    const auto h = static_cast<std::size_t>(src.height);
    const stream_plan plan = stream_plan_for(stage, w, h, false, c.block, c.listing_block);
    if (const std::string fault = stream_plan_fault(stage, w, h, plan); !fault.empty())
        fuzz_fail(("plan: " + fault).c_str());
    const int out_fd = open_output();
    ppm_output out{dup(out_fd)};  // stream_run closes its own
    try {
        stream_run(src, out, stage, plan, c.workers);
    } catch (const std::exception& e) {
        fuzz_fail((std::string("the driver failed on a raster that is all there: ") + e.what()).c_str());
    }
    d.written = bytes_written(out_fd);
    close(out_fd);
    close(in_fd);
    // The definition's input: the same bytes read whole from a file.
    const int again = open_input(data, size, false);
    auto whole = std::make_unique<ppm_input>();
    whole->fd = again;
    const image_header h2 = ppm_read_header(*whole);
    if (h2.width != d.width || h2.height != d.height)
        fuzz_fail("a file and the chosen input read different headers");
    d.input = ppm_read_raster(*whole, d.width, d.height);
    close(again);
    return true;
}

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
