// Writer of a P6 image: the fixed minimal header, then the raster.
#include "imageio/ppm.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void fail_output()
{
    throw std::runtime_error(std::string("cannot write output: ") + std::strerror(errno));
}

}  // namespace

void ppm_write_image(std::FILE* out, int width, int height, const std::uint8_t* pixels)
{
    const std::size_t bytes = raster_size(width, height);
    if (std::fprintf(out, "P6\n%d %d\n255\n", width, height) < 0)
        fail_output();
    if (std::fwrite(pixels, 1, bytes, out) != bytes)
        fail_output();
}
