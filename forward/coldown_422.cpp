// 4:2:2 chroma decimation: pairs of pixels share the chroma of the left one.
#include "forward/forward.h"
#include "forward/forward_kernels.h"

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

void coldown_422_in_place(std::uint8_t* ycc, int width, int height)
{
    raster_size(width, height);  // the size checks
    coldown_422_rows(ycc, static_cast<std::size_t>(width), static_cast<std::size_t>(height));
}

raster coldown_422(const std::uint8_t* ycc, int width, int height)
{
    const std::size_t bytes = raster_size(width, height);
    raster out = raster_alloc(bytes);
    if (bytes != 0)  // an empty input may have no address at all
        std::memcpy(out.get(), ycc, bytes);
    coldown_422_in_place(out.get(), width, height);
    return out;
}
