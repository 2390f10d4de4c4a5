// SPDX-License-Identifier: MIT
// Size arithmetic and allocation for rasters.
#include "imageio/raster.h"

#include "imageio/ppm_header_rules.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Below this a raster is an ordinary heap block; from here on a mapping of
// its own, where huge pages pay off (first touch of a 144 MB raster costs
// several times less with them).
constexpr std::size_t mapped_min = std::size_t{1} << 20;
constexpr std::size_t huge_page = std::size_t{2} << 20;

// The mapping length for a raster of `bytes` bytes: whole huge pages.
std::size_t mapping_length(std::size_t bytes)
{
    if (bytes > SIZE_MAX - 2 * huge_page)
        throw raster_alloc_error(bytes);
    return (bytes + huge_page - 1) & ~(huge_page - 1);
}

// A fresh mapping of `length` bytes (a multiple of huge_page) aligned to
// huge_page: map one huge page more, then trim both ends. Returns nullptr
// when the memory cannot be had.
std::uint8_t* map_aligned(std::size_t length)
{
    const std::size_t padded = length + huge_page;
    void* p = mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const auto base = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (base + huge_page - 1) & ~(std::uintptr_t{huge_page} - 1);
    const std::size_t head = aligned - base;
    if (head != 0)
        munmap(p, head);
    if (padded - head - length != 0)
        munmap(reinterpret_cast<void*>(aligned + length), padded - head - length);
#ifdef MADV_HUGEPAGE
    // A hint: the kernel may ignore it, and the pages still come only when
    // first written.
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<std::uint8_t*>(aligned);
}

}  // namespace

void raster_deleter::operator()(std::uint8_t* bytes) const noexcept
{
    if (mapped == 0)
        std::free(bytes);
    else
        munmap(bytes, mapped);
}

bool raster_size_fits(int width, int height) noexcept
{
    return width >= 0 && height >= 0 && luma::image_bytes_fit(width, height);
}

std::size_t raster_size(int width, int height)
{
    if (width < 0)
        throw std::invalid_argument("negative image width " + std::to_string(width));
    if (height < 0)
        throw std::invalid_argument("negative image height " + std::to_string(height));
    if (!raster_size_fits(width, height))
        throw std::length_error("image of " + std::to_string(width) + "x" + std::to_string(height)
                                + " pixels is too large to address");
    return static_cast<std::size_t>(luma::image_bytes(width, height));
}

raster raster_alloc(std::size_t bytes)
{
    if (bytes < mapped_min) {
        // malloc, not new[]: the contents stay untouched.
        void* p = std::malloc(bytes == 0 ? 1 : bytes);
        if (p == nullptr)
            throw raster_alloc_error(bytes);
        return raster(static_cast<std::uint8_t*>(p));
    }
    const std::size_t length = mapping_length(bytes);
    std::uint8_t* p = map_aligned(length);
    if (p == nullptr)
        throw raster_alloc_error(bytes);
    return raster(p, raster_deleter{length});
}

void raster_grow(raster& pixels, std::size_t used, std::size_t bytes)
{
    raster_deleter& d = pixels.get_deleter();
    if (d.mapped != 0 && bytes >= mapped_min) {
        const std::size_t length = mapping_length(bytes);
        if (length <= d.mapped)
            return;
        std::uint8_t* p = map_aligned(length);
        if (p == nullptr)
            throw raster_alloc_error(bytes);
        // Move the old pages to the front of the new mapping: page tables
        // change hands, no byte is copied.
        void* moved = mremap(pixels.get(), d.mapped, d.mapped, MREMAP_MAYMOVE | MREMAP_FIXED, p);
        if (moved == MAP_FAILED) {
            std::memcpy(p, pixels.get(), used);
            munmap(pixels.release(), d.mapped);
        } else {
            static_cast<void>(pixels.release());
        }
        pixels = raster(p, raster_deleter{length});
        return;
    }
    raster bigger = raster_alloc(bytes);
    if (used != 0)
        std::memcpy(bigger.get(), pixels.get(), used);
    pixels = std::move(bigger);
}

bool raster_is_mapped(const raster& pixels) noexcept
{
    return pixels.get_deleter().mapped != 0;
}

bool raster_huge_pages() noexcept
{
    // "always [madvise] never": the bracketed word is the setting; a system
    // without the file has none.
    static const bool have = [] {
#ifdef PR_GET_THP_DISABLE
        // Turned off for this process (inherited over exec): 1, or 1 with
        // bit 2 set where advised mappings, as ours are, still get them.
        const int off = prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0);
        if (off > 0 && (off & 2) == 0)
            return false;
#endif
        const int fd = open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        char text[128] = {};
        const ssize_t n = read(fd, text, sizeof text - 1);
        close(fd);
        return n > 0 && std::strstr(text, "[never]") == nullptr;
    }();
    return have;
}
