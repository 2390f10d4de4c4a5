// Size arithmetic and allocation for rasters.
#include "imageio/raster.h"

#include <cstdlib>
#include <new>
#include <stdexcept>

void raster_deleter::operator()(std::uint8_t* bytes) const noexcept
{
    std::free(bytes);
}

std::size_t raster_size(int width, int height)
{
    if (width < 0)
        throw std::invalid_argument("negative image width " + std::to_string(width));
    if (height < 0)
        throw std::invalid_argument("negative image height " + std::to_string(height));
    // Both factors are below 2^31, so 3 * w * h < 3 * 2^62 fits in 64 bits
    // without wrapping; only then compare against the allocation limit.
    const std::uint64_t bytes = 3 * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (bytes > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()))
        throw std::length_error("image of " + std::to_string(width) + "x" + std::to_string(height)
                                + " pixels is too large to address");
    return static_cast<std::size_t>(bytes);
}

raster raster_alloc(std::size_t bytes)
{
    // malloc, not new[]: the contents stay untouched, and a large block comes
    // straight from the kernel as lazily mapped pages.
    void* p = std::malloc(bytes == 0 ? 1 : bytes);
    if (p == nullptr)
        throw std::bad_alloc();
    return raster(static_cast<std::uint8_t*>(p));
}
