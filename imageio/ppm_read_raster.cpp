// Reader of the P6 raster that follows the header.
#include "imageio/ppm.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

raster ppm_read_raster(std::FILE* in, int width, int height)
{
    const std::size_t bytes = raster_size(width, height);
    raster pixels;
    try {
        pixels = raster_alloc(bytes);
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("out of memory for a " + std::to_string(width) + "x" + std::to_string(height)
                                 + " image (" + std::to_string(bytes) + " bytes)");
    }
    const std::size_t got = std::fread(pixels.get(), 1, bytes, in);
    if (got != bytes) {
        if (std::ferror(in))
            throw std::runtime_error(std::string("cannot read input: ") + std::strerror(errno));
        throw std::runtime_error("input ends after " + std::to_string(got) + " of the " + std::to_string(bytes)
                                 + " raster bytes of a " + std::to_string(width) + "x" + std::to_string(height)
                                 + " image");
    }
    return pixels;
}
