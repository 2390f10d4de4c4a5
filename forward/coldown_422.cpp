// 4:2:2 chroma decimation: pairs of pixels share the chroma of the left one.
#include "forward/forward.h"
#include "forward/forward_kernels.h"

#include <algorithm>
#include <cstring>

void coldown_422_rows_reference(std::uint8_t* ycc, std::size_t width, std::size_t rows)
{
    const std::size_t bytes = 3 * width * rows;
    const std::size_t row = 3 * width;
    // Odd columns take Cb, Cr from the column before; even ones keep their own.
    for (std::size_t start = 0; start < bytes; start += row)
        for (std::size_t p = start + 3; p < start + row; p += 6) {
            ycc[p + 1] = ycc[p - 2];
            ycc[p + 2] = ycc[p - 1];
        }
}

void coldown_422_rows(std::uint8_t* ycc, std::size_t width, std::size_t rows)
{
    if (width == 0)  // no pixels: never walk up to 2^31 empty rows
        return;
#if defined(LUMA_X86_KERNELS)
    if (__builtin_cpu_supports("avx2"))
        coldown_422_rows_avx2(ycc, width, rows);
    else
        coldown_422_rows_sse2(ycc, width, rows);
#else
    coldown_422_rows_reference(ycc, width, rows);
#endif
}

raster coldown_422(const std::uint8_t* ycc, int width, int height)
{
    const std::size_t bytes = raster_size(width, height);
    raster out = raster_alloc(bytes);
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    // Copy a block of rows about the size of the first-level cache (one row at
    // least), then decimate it while it is still there.
    const std::size_t block_rows = std::max<std::size_t>(1, (std::size_t{32} << 10) / std::max<std::size_t>(1, 3 * w));
    for (std::size_t y = 0; y < h && w != 0; y += block_rows) {
        const std::size_t rows = std::min(block_rows, h - y);
        const std::size_t at = 3 * w * y;
        std::memcpy(out.get() + at, ycc + at, 3 * w * rows);
        coldown_422_rows(out.get() + at, w, rows);
    }
    return out;
}
