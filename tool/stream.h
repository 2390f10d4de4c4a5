// SPDX-License-Identifier: MIT
// The stream driver that both tools run: a conversion as a sequence of
// blocks, each read from the raster source, converted by the stage and
// written (or lent) to the output, in order, by one or several workers.
//
// Block i belongs to worker i mod N. A worker reads its block (by offset from
// a file, from memory for a raster held whole), converts it into a buffer of
// its own or into fresh pages, waits until every earlier block is out, then
// writes it itself. lumamerge's image blocks and then its listing blocks form
// one sequence, so listing work overlaps the image pass.
//
// What a failure leaves: the first failure (the lowest block) wins; every
// block before it goes out, it and every block after it never do, and once
// every worker has joined it is rethrown to the caller. So the output is
// always a prefix of the full output. Workers never write to standard error.
#pragma once

#include <cstddef>
#include <cstdint>

#include "forward/forward_kernels.h"
#include "imageio/ppm.h"
#include "inverse/inverse_kernels.h"
#include "inverse/listing_kernels.h"
#include "kernels/kernel.h"

// What converts the blocks: lumasplit's transform with its sharing group
// (1, 2 or 4), or lumamerge's transform followed by the listing. Built once
// per run, before any worker starts, and only read by them.
struct stream_stage {
    bool inverse = false;   // lumamerge: image, then the listing
    std::size_t group = 1;  // lumasplit: pixels that share their chroma
    luma::lumasplit_setup split{};
    luma::lumamerge_setup merge{};
    luma::pixel_lines_function lines = nullptr;
};

// lumasplit's stage for sampling mode `mode` (2: pairs, 3: runs of four,
// anything else full chroma), and lumamerge's, with kernel set `k` (by
// default the one chosen for this CPU).
stream_stage forward_stage(int mode, luma::kernel k = luma::kernel_chosen());
stream_stage inverse_stage(luma::kernel k = luma::kernel_chosen());

// How a run is cut: `image_blocks` blocks of at most `block` pixels, then
// for lumamerge `listing_blocks` blocks of at most `listing_block` pixels.
// An image block is whole rows, or, for rows longer than a block, a piece of
// one that starts on a run of shared chroma and ends on one or at the row's
// end; where nothing is shared the pixels are one long row.
struct stream_plan {
    std::size_t pixels = 0;
    std::size_t width = 0;          // pixels a row, as the blocks walk them
    std::size_t height = 0;         // rows, as the blocks walk them
    std::size_t block = 0;          // pixels an image block at most, a multiple of 4
    std::size_t rows_per_block = 0; // whole rows a block, or 0 for pieces of rows
    std::size_t pieces_per_row = 0;
    std::size_t image_blocks = 0;
    std::size_t listing_block = 0;
    std::size_t listing_blocks = 0;
    bool lend = false;              // blocks are fresh pages lent to a pipe
    std::size_t out_start = 0;      // the output's bytes before the raster: its header
};

// One image block: `rows` rows of `width` pixels from pixel `first`.
struct stream_span {
    std::size_t first;
    std::size_t width;
    std::size_t rows;
};

// The plan for an image of `width` x `height` pixels through `stage`, in
// blocks to copy out of a reused buffer or (with `lend`, for an image that
// fills at least one lent block of 2 MiB) to lend as fresh pages. `block` and `listing_block`, where not 0, set the block sizes in
// pixels instead (`block` rounded down to a multiple of 4), so that tests and fuzzing reach
// every kind of block edge with small images.
stream_plan stream_plan_for(const stream_stage& stage, std::size_t width, std::size_t height, bool lend,
                            std::size_t block = 0, std::size_t listing_block = 0);

// Image block `i` of `plan` (i < plan.image_blocks).
stream_span stream_image_block(const stream_plan& plan, std::size_t i);

// The most workers a run takes, and how many it takes when LUMA_THREADS does
// not say: blocks copied out gain up to about six, past which the page
// cache's read bandwidth is spent; blocks lent to a pipe gain no more past
// four, and each worker holds a 2 MiB block in flight.
inline constexpr unsigned stream_workers_max = 8;
inline constexpr unsigned stream_workers_copying = 6;
inline constexpr unsigned stream_workers_lending = 4;

// The workers asked for: `setting` (LUMA_THREADS; null or empty when unset)
// as a whole number from 1 to stream_workers_max, or with none set the CPUs
// this process may run on (its affinity mask), at most stream_workers_max.
// Returns 0 for a setting that is no such number.
unsigned stream_workers_asked(const char* setting) noexcept;

// The workers a plan of `blocks` blocks gets out of `asked`: every worker
// needs a block; unless the setting asked for them (`explicit_setting`), an
// image of a few blocks gains nothing from threads, and a run takes at most
// stream_workers_copying, or stream_workers_lending where it lends its
// blocks (`lend`).
unsigned stream_workers_for(unsigned asked, std::size_t blocks, bool explicit_setting, bool lend) noexcept;

// Writes the P6 header and every block of `src` through `stage` to `out` as
// `plan` cuts them (made for src's size and for whether `out` lends blocks,
// ppm_lends_blocks), then closes `out`, with up to `workers` workers: fewer,
// down to one, where a thread or its buffers cannot be had, which is known
// before the first byte goes out. Throws what the first failing block threw
// (ppm_error for input and output), or std::bad_alloc where not even one
// worker's buffers can be had, after every worker has joined.
void stream_run(const ppm_raster_source& src, ppm_output& out, const stream_stage& stage, const stream_plan& plan,
                unsigned workers);
