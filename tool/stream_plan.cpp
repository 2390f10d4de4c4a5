// SPDX-License-Identifier: MIT
// How a run is cut into blocks.
#include "tool/stream.h"

#include <algorithm>

#include "forward/forward_kernels.h"
#include "inverse/inverse_kernels.h"
#include "inverse/listing_kernels.h"

namespace {

// A copied block stays in cache between its read, its conversion and its
// write: 192 KiB of samples, and the listing's text in 256 KiB. A lent block
// is a 2 MiB huge page of its own. Image blocks are a multiple of every run
// of pixels that shares chroma.
constexpr std::size_t copied_block = std::size_t{1} << 16;
constexpr std::size_t copied_text_bytes = std::size_t{1} << 18;
constexpr std::size_t lent_bytes = std::size_t{2} << 20;
constexpr std::size_t lent_block = lent_bytes / 3 / 4 * 4;
constexpr std::size_t pixel_line_bytes = luma::pixel_lines_capacity(1);
static_assert(copied_block % 4 == 0 && lent_block % 4 == 0);
static_assert(luma::pixel_lines_capacity(lent_bytes / pixel_line_bytes) <= lent_bytes);

std::size_t blocks_of(std::size_t count, std::size_t per_block)
{
    return count / per_block + (count % per_block != 0 ? 1 : 0);
}

}  // namespace

stream_stage forward_stage(int mode, luma::kernel k)
{
    stream_stage s;
    // Any other mode, 1 included, keeps full chroma.
    s.group = mode == 2 ? 2 : mode == 3 ? 4 : 1;
    s.split = luma::lumasplit_setup_for(k, luma::forward_matrix, s.group);
    return s;
}

stream_stage inverse_stage(luma::kernel k)
{
    stream_stage s;
    s.inverse = true;
    s.merge = luma::lumamerge_setup_for(k, luma::inverse_matrix);
    s.lines = luma::format_pixel_lines_for(k);
    return s;
}

stream_plan stream_plan_for(const stream_stage& stage, std::size_t width, std::size_t height, bool lend,
                            std::size_t block, std::size_t listing_block)
{
    stream_plan p;
    // A lent block is a whole huge page: an image that fills none is copied,
    // so that no block takes more memory than the image.
    p.lend = lend && width * height >= lent_block;
    p.out_start = ppm_header_size(static_cast<int>(width), static_cast<int>(height));
    p.pixels = width * height;
    // Whole runs of shared chroma in every block.
    p.block = block != 0 ? std::max<std::size_t>(4, block / 4 * 4) : p.lend ? lent_block : copied_block;
    // Where nothing is shared, rows do not matter: one long row.
    const bool rows_matter = !stage.inverse && stage.group > 1;
    p.width = rows_matter ? width : p.pixels;
    p.height = rows_matter ? height : 1;
    if (p.pixels != 0) {
        if (p.width <= p.block) {
            p.rows_per_block = p.block / p.width;
            p.image_blocks = blocks_of(p.height, p.rows_per_block);
        } else {
            p.pieces_per_row = blocks_of(p.width, p.block);
            p.image_blocks = p.height * p.pieces_per_row;
        }
    }
    if (stage.inverse) {
        p.listing_block = listing_block != 0 ? listing_block : (p.lend ? lent_bytes : copied_text_bytes) / pixel_line_bytes;
        p.listing_blocks = blocks_of(p.pixels, p.listing_block);
    }
    return p;
}

stream_span stream_image_block(const stream_plan& plan, std::size_t i)
{
    if (plan.rows_per_block != 0) {
        const std::size_t row = i * plan.rows_per_block;
        return {row * plan.width, plan.width, std::min(plan.rows_per_block, plan.height - row)};
    }
    const std::size_t row = i / plan.pieces_per_row;
    const std::size_t x = i % plan.pieces_per_row * plan.block;
    return {row * plan.width + x, std::min(plan.block, plan.width - x), 1};
}
