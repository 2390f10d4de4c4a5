// SPDX-License-Identifier: MIT
// Size arithmetic and allocation for rasters.
#include "imageio/raster.h"

#include "imageio/ppm_header_rules.h"
#include "luma_config.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#if LUMA_HAVE_MMAN
#include <sys/mman.h>
#elif defined(_WIN32)
#include <windows.h>
#endif
#if LUMA_HAVE_HUGE_PAGES
#include <fcntl.h>
#include <unistd.h>
#endif
#if LUMA_HAVE_THP_PRCTL
#include <sys/prctl.h>
#endif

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

#if LUMA_HAVE_MMAN

// A fresh mapping of `reserved` bytes (a multiple of huge_page) aligned to
// huge_page, of which the first `usable` may be read and written: map one
// huge page more, then trim both ends. Returns nullptr when the memory (or
// the address space) cannot be had.
std::uint8_t* map_aligned(std::size_t usable, std::size_t reserved)
{
    const std::size_t padded = reserved + huge_page;
    const int prot = usable == reserved ? PROT_READ | PROT_WRITE : PROT_NONE;
    void* p = mmap(nullptr, padded, prot, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const auto base = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (base + huge_page - 1) & ~(std::uintptr_t{huge_page} - 1);
    const std::size_t head = aligned - base;
    if (head != 0)
        munmap(p, head);
    if (padded - head - reserved != 0)
        munmap(reinterpret_cast<void*>(aligned + reserved), padded - head - reserved);
    if (usable != reserved && usable != 0
        && mprotect(reinterpret_cast<void*>(aligned), usable, PROT_READ | PROT_WRITE) != 0) {
        munmap(reinterpret_cast<void*>(aligned), reserved);
        return nullptr;
    }
#if LUMA_HAVE_HUGE_PAGES
    // A hint: the kernel may ignore it, and the pages still come only when
    // first written.
    madvise(reinterpret_cast<void*>(aligned), reserved, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<std::uint8_t*>(aligned);
}

void unmap(std::uint8_t* p, std::size_t reserved) noexcept
{
    munmap(p, reserved);
}

// Makes reserved address space [p, p + count) readable and writable; its
// pages still come only when first written.
bool open_up(std::uint8_t* p, std::size_t count) noexcept
{
    return mprotect(p, count, PROT_READ | PROT_WRITE) == 0;
}

#elif defined(_WIN32)

// The same with VirtualAlloc: address space reserved, and committed as far
// as it is used (committed pages are zero-filled when first touched).
std::uint8_t* map_aligned(std::size_t usable, std::size_t reserved)
{
    void* p = VirtualAlloc(nullptr, reserved, MEM_RESERVE, PAGE_NOACCESS);
    if (p == nullptr)
        return nullptr;
    if (usable != 0 && VirtualAlloc(p, usable, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
        VirtualFree(p, 0, MEM_RELEASE);
        return nullptr;
    }
    return static_cast<std::uint8_t*>(p);
}

void unmap(std::uint8_t* p, std::size_t) noexcept
{
    VirtualFree(p, 0, MEM_RELEASE);
}

bool open_up(std::uint8_t* p, std::size_t count) noexcept
{
    return VirtualAlloc(p, count, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

#else
#error "rasters need mmap or VirtualAlloc"
#endif

}  // namespace

void raster_deleter::operator()(std::uint8_t* bytes) const noexcept
{
    if (mapped == 0)
        std::free(bytes);
    else
        unmap(bytes, mapped);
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
    std::uint8_t* p = map_aligned(length, length);
    if (p == nullptr)
        throw raster_alloc_error(bytes);
    return raster(p, raster_deleter{length, length});
}

raster raster_alloc_growable(std::size_t bytes, std::size_t most)
{
    if (LUMA_HAVE_MREMAP || bytes < mapped_min || most <= bytes || most > SIZE_MAX - 2 * huge_page)
        return raster_alloc(bytes);
    const std::size_t length = mapping_length(bytes);
    const std::size_t reserved = mapping_length(most);
    std::uint8_t* p = map_aligned(length, reserved);
    if (p == nullptr)
        return raster_alloc(bytes);
    return raster(p, raster_deleter{reserved, length});
}

void raster_grow(raster& pixels, std::size_t used, std::size_t bytes)
{
    raster_deleter& d = pixels.get_deleter();
    if (d.mapped != 0 && bytes >= mapped_min) {
        const std::size_t length = mapping_length(bytes);
        if (length <= d.usable)
            return;
        if (length <= d.mapped) {
            // Within its reservation: the raster stays where it is.
            if (!open_up(pixels.get() + d.usable, length - d.usable))
                throw raster_alloc_error(bytes);
            d.usable = length;
            return;
        }
        std::uint8_t* p = map_aligned(length, length);
        if (p == nullptr)
            throw raster_alloc_error(bytes);
#if LUMA_HAVE_MREMAP
        // Move the old pages to the front of the new mapping: page tables
        // change hands, no byte is copied.
        void* moved = mremap(pixels.get(), d.mapped, d.mapped, MREMAP_MAYMOVE | MREMAP_FIXED, p);
        if (moved != MAP_FAILED) {
            static_cast<void>(pixels.release());
            pixels = raster(p, raster_deleter{length, length});
            return;
        }
#endif
        std::memcpy(p, pixels.get(), used);
        pixels = raster(p, raster_deleter{length, length});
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
#if LUMA_HAVE_HUGE_PAGES
    // "always [madvise] never": the bracketed word is the setting; a system
    // without the file has none.
    static const bool have = [] {
#if LUMA_HAVE_THP_PRCTL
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
#else
    return false;
#endif
}
