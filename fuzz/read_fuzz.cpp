// Fuzz target: the P6 header and raster reader on an in-memory stream.
#include <cstring>
#include <exception>

#include "fuzz/fuzz_input.h"
#include "imageio/ppm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* in = open_input(data, size);
    if (in == nullptr)
        return 0;
    try {
        const image_header h = ppm_read_header(in);
        if (h.width < 0 || h.height < 0)
            fuzz_fail("header accepted a negative dimension");
        const long header_end = std::ftell(in);
        if (header_end < 0 || static_cast<std::size_t>(header_end) > size)
            fuzz_fail("header consumed more than the input");
        if (!claim_too_large(h.width, h.height, size)) {
            const std::size_t bytes = raster_size(h.width, h.height);
            const raster pixels = ppm_read_raster(in, h.width, h.height);
            // Accepted: the raster is exactly the bytes after the header, and
            // nothing past it was consumed.
            if (static_cast<std::size_t>(header_end) + bytes > size)
                fuzz_fail("raster accepted from fewer bytes than it needs");
            if (bytes != 0 && std::memcmp(pixels.get(), data + header_end, bytes) != 0)
                fuzz_fail("raster differs from the bytes after the header");
            if (std::ftell(in) != header_end + static_cast<long>(bytes))
                fuzz_fail("reader consumed bytes after the raster");
        }
    } catch (const std::exception& e) {
        check_message(e.what());
    }
    std::fclose(in);
    return 0;
}
