// The end of both fuzzed pipelines: the output as the reader sees it again.
#pragma once

#include <cstring>
#include <string>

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
    std::FILE* again = fmemopen(const_cast<char*>(out), size, "rb");
    const image_header h = ppm_read_header(again);
    if (h.width != width || h.height != height || std::ftell(again) != static_cast<long>(header.size()))
        fuzz_fail("written header does not read back");
    std::fclose(again);
    return header.size() + bytes;
}
