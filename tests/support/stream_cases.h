// SPDX-License-Identifier: MIT
// The image shapes that reach the stream driver's block edges, and what a
// plan must be for any shape: kept once for the driver's test and the fuzz
// seeds, and the fuzz targets check every plan they run.
#pragma once

#include <cstddef>
#include <string>

#include "tool/stream.h"

// One shape, with the block sizes that put its point on a block edge (0: the
// tools' own sizes). Blocks and listing blocks stay below 256 pixels, so that
// a fuzz seed carries each in one byte.
struct stream_shape {
    const char* what;
    int width;
    int height;
    std::size_t block;
    std::size_t listing_block;
};

inline constexpr stream_shape stream_shapes[] = {
    {"one pixel", 1, 1, 0, 0},
    {"one pixel, blocks and lines of one", 1, 1, 1, 1},
    {"short rows of 4k+3, the last of the tools' blocks shorter", 7, 50001, 0, 0},
    {"short rows, two a block, the last block one row", 7, 13, 16, 5},
    {"a long row in the tools' pieces, the last shorter", 700003, 1, 0, 0},
    {"long rows in pieces, the last of 4k+3 pixels", 103, 2, 8, 0},
    {"rows just under a block", 15, 3, 16, 0},
    {"rows of exactly a block", 16, 3, 16, 16},
    {"rows just over a block: pieces of 16 and 1", 17, 3, 16, 7},
    {"4:1:1 width 4k+1 in pieces", 9, 4, 8, 0},
    {"4:1:1 width 4k+2 in pieces", 10, 4, 8, 0},
    {"4:1:1 width 4k+3 in pieces", 11, 4, 8, 0},
    {"4:1:1 width 4k+1, rows together", 5, 7, 16, 0},
    {"4:1:1 width 4k+2, rows together", 6, 7, 16, 0},
    {"4:1:1 width 4k+3, rows together", 7, 7, 16, 0},
    {"a block asked below 4 pixels is 4", 3, 5, 1, 0},
    {"listing blocks of 4, the last of 3", 5, 3, 0, 4},
    {"a listing line a block", 13, 1, 4, 1},
    {"zero width", 0, 5, 4, 1},
    {"zero height", 5, 0, 4, 1},
    {"zero by zero", 0, 0, 0, 0},
};

// What is wrong with `plan` for a width x height image through `stage`, or ""
// when nothing is: every pixel in exactly one image block, in order; no block
// empty or past plan.block; where chroma is shared, a block is whole rows or
// a piece of one row that starts on a run of shared chroma and ends on one or
// at the row's end; for lumamerge, listing blocks that cover every pixel, the
// last one not empty.
inline std::string stream_plan_fault(const stream_stage& stage, std::size_t width, std::size_t height,
                                     const stream_plan& plan)
{
    const std::size_t pixels = width * height;
    if (plan.pixels != pixels)
        return "plans " + std::to_string(plan.pixels) + " pixels of " + std::to_string(pixels);
    if (plan.block < 4 || plan.block % 4 != 0)
        return "block of " + std::to_string(plan.block) + " pixels is no whole number of runs of four";
    const bool rows_matter = !stage.inverse && stage.group > 1;
    std::size_t next = 0;
    for (std::size_t i = 0; i < plan.image_blocks; ++i) {
        const stream_span s = stream_image_block(plan, i);
        const std::string block = "image block " + std::to_string(i) + " ";
        const std::size_t n = s.width * s.rows;
        if (s.first != next)
            return block + "starts at pixel " + std::to_string(s.first) + ", not " + std::to_string(next);
        if (n == 0 || n > plan.block)
            return block + "holds " + std::to_string(n) + " pixels";
        if (rows_matter) {
            const std::size_t x = s.first % width;
            const bool whole_rows = x == 0 && s.width == width;
            const bool piece = s.rows == 1 && x % stage.group == 0 && x + s.width <= width
                               && ((x + s.width) % stage.group == 0 || x + s.width == width);
            if (!whole_rows && !piece)
                return block + "(" + std::to_string(s.width) + " x " + std::to_string(s.rows) + " from column "
                       + std::to_string(x) + ") splits a row or a run of shared chroma";
        }
        next += n;
    }
    if (next != pixels)
        return "image blocks end at pixel " + std::to_string(next) + " of " + std::to_string(pixels);
    if (!stage.inverse)
        return plan.listing_blocks == 0 ? "" : "lumasplit plans listing blocks";
    if (pixels != 0 && plan.listing_block == 0)
        return "listing blocks of no pixels";
    if (plan.listing_blocks * plan.listing_block < pixels
        || (plan.listing_blocks != 0 && (plan.listing_blocks - 1) * plan.listing_block >= pixels))
        return std::to_string(plan.listing_blocks) + " listing blocks of " + std::to_string(plan.listing_block)
               + " for " + std::to_string(pixels) + " pixels";
    return "";
}
