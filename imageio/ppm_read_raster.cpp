// SPDX-License-Identifier: MIT
// Reader of the P6 raster that follows the header: by offset, block by block,
// from a regular file whose size shows it whole; read whole, as it arrives,
// from anything else.
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include "imageio/descriptor_io.h"
#include "imageio/ppm_input_internal.h"
#include "luma_config.h"

namespace {

[[noreturn]] void fail_read()
{
    throw ppm_error("cannot read input: %s", std::strerror(errno));
}

[[noreturn]] void fail_short(const ppm_input& in, std::size_t got, std::size_t bytes, int width, int height)
{
    refuse_input(in, "input ends after %zu of the %zu raster bytes of a %dx%d image", got, bytes, width, height);
}

[[noreturn]] void fail_memory(int width, int height)
{
    char text[128];
    ppm_out_of_memory_text(width, height, text, sizeof text);
    throw ppm_error("%s", text);
}

// Anything but a regular file: the buffered bytes first, then read(2)
// straight into the raster, never past its last byte, so that the next
// reader of a pipe gets what follows. The raster grows as the bytes arrive,
// so that a claim far beyond the input never takes more than twice what
// came, and never by copying it where it can grow in place.
raster read_whole(ppm_input& in, std::size_t bytes, int width, int height)
{
    constexpr std::size_t first_size = std::size_t{2} << 20;
    // The first raster takes all that the input buffer may hold.
    static_assert(sizeof ppm_input::buffer <= first_size);
    const std::size_t buffered = in.end - in.begin;
    std::size_t size = bytes < first_size ? bytes : first_size;
    raster pixels;
    try {
        pixels = raster_alloc_growable(size, bytes);
    } catch (const std::bad_alloc&) {
        fail_memory(width, height);
    }
    std::size_t got = buffered < bytes ? buffered : bytes;
    std::memcpy(pixels.get(), in.buffer + in.begin, got);
    in.begin += got;
    while (got < bytes) {
        // A packet must find room for all of it that the raster holds.
        std::size_t room = 1;
        if (in.packets != packet_input::none) {
            const std::size_t packet = input_next_packet(in);
            room = packet < bytes - got ? packet : bytes - got;
        }
        if (size - got < room) {
            std::size_t grown = size > bytes - size ? bytes : 2 * size;
            if (grown - got < room)
                grown = got + room;
            try {
                raster_grow(pixels, got, grown);
            } catch (const std::bad_alloc&) {
                fail_memory(width, height);
            }
            size = grown;
        }
        const ssize_t n = read_some(in.fd, pixels.get() + got, size - got, -1);
        if (n < 0)
            fail_read();
        if (n == 0)
            fail_short(in, got, bytes, width, height);
        got += static_cast<std::size_t>(n);
    }
    return pixels;
}

}  // namespace

ppm_raster_source ppm_open_raster(ppm_input& in, int width, int height)
{
    if (width < 0 || height < 0)
        refuse_input(in, "image %s %d is negative", width < 0 ? "width" : "height", width < 0 ? width : height);
    if (!raster_size_fits(width, height))
        refuse_input(in, "image of %dx%d pixels is too large to address", width, height);
    ppm_raster_source src;
    src.in = &in;
    src.width = width;
    src.height = height;
    src.bytes = raster_size(width, height);
    if (!in.started)
        input_fill(in);  // learns what kind of file this is
    if (!in.regular) {
        if (struct stat st; LUMA_HAVE_PIPE_SIZE && fstat(in.fd, &st) == 0 && S_ISFIFO(st.st_mode))
            enlarge_pipe(in.fd);
        src.held = read_whole(in, src.bytes, width, height);
        return src;
    }
    src.from_file = true;
    src.start = input_position(in);
    struct stat st;
    if (fstat(in.fd, &st) != 0)
        fail_read();
    // In 64 bits: where size_t has 32, a file past 4 GiB would wrap.
    const std::uint64_t available = st.st_size > src.start ? static_cast<std::uint64_t>(st.st_size - src.start) : 0;
    if (available < src.bytes)
        fail_short(in, static_cast<std::size_t>(available), src.bytes, width, height);
    // Leave the offset just after the raster, for whoever reads on; the
    // raster itself is read by offset.
    in.next = src.start + static_cast<off_t>(src.bytes);
    in.begin = in.end = 0;
    lseek(in.fd, in.next, SEEK_SET);
    return src;
}

const std::uint8_t* ppm_raster_at(const ppm_raster_source& src, std::size_t at, std::size_t count,
                                  std::uint8_t* buffer)
{
    if (at > src.bytes || count > src.bytes - at)
        throw std::length_error("ppm_raster_at: past the end of the raster");
    if (!src.from_file)
        return src.held.get() + at;
    for (std::size_t done = 0; done < count;) {
        const ssize_t n = read_some(src.in->fd, buffer + done, count - done, src.start + static_cast<off_t>(at + done));
        if (n < 0)
            fail_read();
        if (n == 0)  // the file shrank after its size was checked
            fail_short(*src.in, at + done, src.bytes, src.width, src.height);
        done += static_cast<std::size_t>(n);
    }
    return buffer;
}

void ppm_close_raster(const ppm_raster_source& src) noexcept
{
    if (src.from_file)
        restore_offset(src.in->fd, src.in->next);
}

raster ppm_read_raster(ppm_input& in, int width, int height)
{
    ppm_raster_source src = ppm_open_raster(in, width, height);
    if (!src.from_file)
        return std::move(src.held);
    raster pixels;
    try {
        pixels = raster_alloc(src.bytes);
    } catch (const std::bad_alloc&) {
        fail_memory(width, height);
    }
    ppm_raster_at(src, 0, src.bytes, pixels.get());
    ppm_close_raster(src);
    return pixels;
}
