// SPDX-License-Identifier: MIT
// Fuzz target: the P6 header and raster reader, on a memory file (read by
// offset) and on a pipe (read as it arrives); both must read the input alike.
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "fuzz/fuzz_input.h"
#include "imageio/ppm.h"

namespace {

struct outcome {
    bool read = false;  // header and raster accepted
    int width = -1;
    int height = -1;
    std::string raster;
    std::string error;
};

outcome read_input(const std::uint8_t* data, std::size_t size, bool piped)
{
    outcome o;
    const int fd = open_input(data, size, piped);
    if (fd < 0)
        return o;
    auto in = std::make_unique<ppm_input>();
    in->fd = fd;
    try {
        const image_header h = ppm_read_header(*in);
        o.width = h.width;
        o.height = h.height;
        if (h.width < 0 || h.height < 0)
            fuzz_fail("header accepted a negative dimension");
        if (!claim_too_large(h.width, h.height, size)) {
            const std::size_t bytes = raster_size(h.width, h.height);
            const raster pixels = ppm_read_raster(*in, h.width, h.height);
            o.read = true;
            o.raster.assign(reinterpret_cast<const char*>(pixels.get()), bytes);
            if (!piped) {
                // Accepted: the raster is exactly the bytes before the
                // offset the reader left, and the header lies before it.
                const std::size_t end = offset_of(fd);
                if (end > size || end < bytes)
                    fuzz_fail("reader left the offset outside the input");
                if (bytes != 0 && std::memcmp(pixels.get(), data + end - bytes, bytes) != 0)
                    fuzz_fail("raster differs from the bytes before the offset left");
            }
        }
    } catch (const std::exception& e) {
        check_message(e.what());
        o.error = e.what();
    }
    close(fd);
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const outcome file = read_input(data, size, false);
    const outcome pipe = read_input(data, size, true);
    if (pipe.width == -1 && pipe.error.empty())
        return 0;  // the pipe could not hold the input
    if (file.read != pipe.read || file.error != pipe.error || file.width != pipe.width || file.height != pipe.height
        || file.raster != pipe.raster)
        fuzz_fail("a file and a pipe holding the same bytes read differently");
    return 0;
}
