// SPDX-License-Identifier: MIT
// The stream driver: blocks read, converted and written in turns.
#include "tool/stream.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>


namespace {

constexpr std::size_t page_bytes = 4096;
constexpr std::size_t cache_line = 64;

// What the workers share: whose turn it is to write, and the first failure.
struct turns {
    std::mutex lock;
    std::condition_variable changed;
    unsigned workers = 0;                  // 0 until every thread is there
    std::size_t next = 0;                  // the next block to go out
    std::size_t failed_at = SIZE_MAX;      // blocks from here on never go out
    std::exception_ptr failure;
};

// A worker's own memory, had before the first byte goes out: a block read
// from a file and converted in place, and the listing's text. Where a block
// cannot have fresh pages to lend, it is converted here and copied.
// A worker's buffers start on a page, so that a block can be placed in them
// at the offset it has in the output.
struct page_aligned_delete {
    void operator()(void* p) const noexcept { ::operator delete[](p, std::align_val_t{page_bytes}); }
};
template <typename T>
using page_aligned = std::unique_ptr<T[], page_aligned_delete>;

template <typename T>
page_aligned<T> page_aligned_new(std::size_t count) noexcept
{
    return page_aligned<T>(static_cast<T*>(::operator new[](count * sizeof(T), std::align_val_t{page_bytes}, std::nothrow)));
}

struct worker_buffers {
    page_aligned<std::uint8_t> pixels;
    page_aligned<char> text;
};

struct run {
    const ppm_raster_source& src;
    ppm_output& out;
    const stream_stage& stage;
    const stream_plan& plan;
    std::vector<worker_buffers>& buffers;
    turns& t;
};

// Records a failure of block `i`; the lowest failing block is the one
// reported, and nothing from it on goes out.
void fail(turns& t, std::size_t i)
{
    {
        const std::lock_guard<std::mutex> hold(t.lock);
        if (i < t.failed_at) {
            t.failed_at = i;
            t.failure = std::current_exception();
        }
    }
    t.changed.notify_all();
}

// A converted block waiting for its turn: `bytes` bytes in `fresh` (pages to
// lend) or at `copied`.
struct converted {
    raster fresh;
    const void* copied = nullptr;
    std::size_t bytes = 0;
};

void convert_image(const run& r, std::size_t i, std::uint8_t* pixels, converted& c)
{
    const stream_span s = stream_image_block(r.plan, i);
    const std::size_t n = s.width * s.rows;
    c.bytes = 3 * n;
    c.fresh = r.plan.lend ? ppm_fresh_raster(r.out, c.bytes) : raster();
    // A copied block goes out from the place in a cache line where it lands
    // in the output: the kernel copies into a file far faster between equal
    // alignments (a photo into tmpfs took 1.7x cat's time shifted by the
    // header, 1.05x so).
    std::uint8_t* const into = c.fresh ? c.fresh.get() : pixels + (r.plan.out_start + 3 * s.first) % cache_line;
    // A block read from a file is converted where it was read.
    const std::uint8_t* from = ppm_raster_at(r.src, 3 * s.first, c.bytes, into);
    if (r.stage.inverse)
        luma::lumamerge_pixels(r.stage.merge, from, into, n);
    else
        luma::lumasplit_rows(r.stage.split, from, 3 * s.width, into, 3 * s.width, s.width, s.rows);
    c.copied = into;
}

void convert_listing(const run& r, std::size_t j, const worker_buffers& b, converted& c)
{
    const std::size_t first = j * r.plan.listing_block;
    const std::size_t n = std::min(r.plan.listing_block, r.plan.pixels - first);
    // The listing from the input again, as no RGB raster is kept.
    std::uint8_t* const rgb = b.pixels.get();
    const std::uint8_t* ycc = ppm_raster_at(r.src, 3 * first, 3 * n, rgb);
    luma::lumamerge_pixels(r.stage.merge, ycc, rgb, n);
    c.fresh = r.plan.lend ? ppm_fresh_raster(r.out, luma::pixel_lines_capacity(n)) : raster();
    char* const text = c.fresh ? reinterpret_cast<char*>(c.fresh.get()) : b.text.get();
    c.bytes = r.stage.lines(rgb, n, text);
    c.copied = text;
}

void emit(const run& r, converted& c)
{
    if (c.fresh)
        ppm_write_raster(r.out, c.fresh, c.bytes);
    else
        ppm_write(r.out, c.copied, c.bytes);
}

// Worker `w`: blocks w, w + N, w + 2N, ... of the image and then of the
// listing, one sequence.
void work(const run& r, unsigned w) noexcept
{
    turns& t = r.t;
    unsigned workers;
    {
        std::unique_lock<std::mutex> hold(t.lock);
        t.changed.wait(hold, [&t] { return t.workers != 0; });
        workers = t.workers;
    }
    const std::size_t blocks = r.plan.image_blocks + r.plan.listing_blocks;
    for (std::size_t i = w; i < blocks; i += workers) {
        {
            const std::lock_guard<std::mutex> hold(t.lock);
            if (t.failed_at <= i)
                return;
        }
        converted c;
        try {
            if (i < r.plan.image_blocks)
                convert_image(r, i, r.buffers[w].pixels.get(), c);
            else
                convert_listing(r, i - r.plan.image_blocks, r.buffers[w], c);
        } catch (...) {
            fail(t, i);
            return;
        }
        {
            std::unique_lock<std::mutex> hold(t.lock);
            t.changed.wait(hold, [&t, i] { return t.next == i || t.failed_at <= i; });
            if (t.failed_at <= i)
                return;
        }
        // Only the worker whose turn it is writes: no lock is needed for it.
        try {
            emit(r, c);
        } catch (...) {
            fail(t, i);
            return;
        }
        {
            const std::lock_guard<std::mutex> hold(t.lock);
            t.next = i + 1;
        }
        t.changed.notify_all();
    }
}

// The buffers of one worker, or false where they cannot be had.
bool have_buffers(const stream_plan& plan, bool inverse, worker_buffers& b) noexcept
{
    const std::size_t pixels = std::max(plan.block, plan.listing_block);
    b.pixels = page_aligned_new<std::uint8_t>(page_bytes + 3 * std::min(pixels, std::max<std::size_t>(plan.pixels, 1)));
    if (inverse && plan.listing_blocks != 0)
        b.text = page_aligned_new<char>(luma::pixel_lines_capacity(std::min(plan.listing_block, plan.pixels)));
    return b.pixels && (!inverse || plan.listing_blocks == 0 || b.text);
}

}  // namespace

void stream_run(const ppm_raster_source& src, ppm_output& out, const stream_stage& stage, const stream_plan& plan,
                unsigned workers)
{
    if (workers == 0)
        workers = 1;
    // Everything the run needs is had before the first byte goes out: what
    // cannot be had means fewer workers, and only none is a failure.
    std::vector<worker_buffers> buffers;
    buffers.reserve(workers);
    for (unsigned w = 0; w < workers; ++w) {
        worker_buffers b;
        if (!have_buffers(plan, stage.inverse, b)) {
            if (w == 0)
                throw std::bad_alloc();
            break;
        }
        buffers.push_back(std::move(b));
    }
    turns t;
    const run r{src, out, stage, plan, buffers, t};
    std::vector<std::thread> threads;
    try {
        threads.reserve(buffers.size() - 1);
        for (unsigned w = 1; w < buffers.size(); ++w)
            threads.emplace_back(work, std::cref(r), w);
    } catch (...) {
        // Fewer workers: those started wait for the count below.
    }
    ppm_prefer_large_writes(out);
    try {
        ppm_write_header(out, src.width, src.height);
    } catch (...) {
        fail(t, 0);
    }
    {
        const std::lock_guard<std::mutex> hold(t.lock);
        t.workers = static_cast<unsigned>(threads.size()) + 1;
    }
    t.changed.notify_all();
    work(r, 0);
    for (std::thread& thread : threads)
        thread.join();
    ppm_close_raster(src);
    if (t.failure)
        std::rethrow_exception(t.failure);
    ppm_close_output(out);
}
