// SPDX-License-Identifier: MIT
// The library's pixel listing: lumamerge's listing kernels into the caller's
// buffer.
#include "inverse/listing_kernels.h"
#include "luma.h"

// Turns RGB pixels into text lines in a buffer the caller sizes beforehand with the capacity call.
// The formatter demands that whole capacity even if the text proves shorter, and reports the
// length used through `written`.
extern "C" std::size_t luma_listing_capacity(std::size_t pixels)
{
    return pixels > SIZE_MAX / 12 ? 0 : luma::pixel_lines_capacity(pixels);
}

extern "C" luma_status luma_format_listing(const std::uint8_t* rgb, std::size_t pixels, char* out,
                                           std::size_t out_size, std::size_t* written)
{
    if (written == nullptr)
        return LUMA_INVALID_ARGUMENT;
    if (pixels == 0) {
        *written = 0;
        return LUMA_OK;
    }
    if (rgb == nullptr || out == nullptr)
        return LUMA_INVALID_ARGUMENT;
    // No object is larger than PTRDIFF_MAX bytes, so no buffer can hold a
    // longer text, whatever out_size claims.
    if (pixels > static_cast<std::size_t>(PTRDIFF_MAX) / 12)
        return LUMA_TOO_LARGE;
    const std::size_t need = luma::pixel_lines_capacity(pixels);
    if (out_size < need)
        return LUMA_BUFFER_TOO_SMALL;
    // The whole room the caller claims, not just the text, must lie below the
    // end of the address space: a claim that wraps describes no buffer, and
    // the text written into it would fault.
    const auto in = reinterpret_cast<std::uintptr_t>(rgb);
    const auto to = reinterpret_cast<std::uintptr_t>(out);
    if (in > UINTPTR_MAX - 3 * pixels || to > UINTPTR_MAX - out_size)
        return LUMA_TOO_LARGE;
    if (in < to + need && to < in + 3 * pixels)
        return LUMA_INVALID_ARGUMENT;
    // The chooser the tools' listing takes its body from, for the same set.
    const luma::pixel_lines_function lines = luma::format_pixel_lines_for(luma::kernel_chosen());
    *written = lines(rgb, pixels, out);
    return LUMA_OK;
}
