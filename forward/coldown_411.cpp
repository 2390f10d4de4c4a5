// 4:1:1 chroma decimation: runs of four pixels share the chroma of the first.
#include "forward/forward.h"
#include "forward/forward_kernels.h"

#include <algorithm>
#include <cstring>

void coldown_411_rows_reference(std::uint8_t* ycc, std::size_t width, std::size_t rows)
{
    const std::size_t bytes = 3 * width * rows;
    const std::size_t row = 3 * width;
    for (std::size_t start = 0; start < bytes; start += row)
        for (std::size_t first = start; first < start + row; first += 12) {
            // Columns 1 to 3 of the run (fewer at the end of a row) take the
            // chroma of column 0.
            const std::size_t run_end = std::min(first + 12, start + row);
            for (std::size_t p = first + 3; p < run_end; p += 3) {
                ycc[p + 1] = ycc[first + 1];
                ycc[p + 2] = ycc[first + 2];
            }
        }
}

void coldown_411_rows(std::uint8_t* ycc, std::size_t width, std::size_t rows)
{
    if (width == 0)  // no pixels: never walk up to 2^31 empty rows
        return;
#if defined(LUMA_X86_KERNELS)
    if (__builtin_cpu_supports("avx2"))
        coldown_411_rows_avx2(ycc, width, rows);
    else
        coldown_411_rows_sse2(ycc, width, rows);
#else
    coldown_411_rows_reference(ycc, width, rows);
#endif
}

void coldown_411_in_place(std::uint8_t* ycc, int width, int height)
{
    raster_size(width, height);  // the size checks
    coldown_411_rows(ycc, static_cast<std::size_t>(width), static_cast<std::size_t>(height));
}

raster coldown_411(const std::uint8_t* ycc, int width, int height)
{
    const std::size_t bytes = raster_size(width, height);
    raster out = raster_alloc(bytes);
    if (bytes != 0)  // an empty input may have no address at all
        std::memcpy(out.get(), ycc, bytes);
    coldown_411_in_place(out.get(), width, height);
    return out;
}
