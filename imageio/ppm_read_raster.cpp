// SPDX-License-Identifier: MIT
// Reader of the P6 raster that follows the header: mapped from a regular
// file, read as it arrives from anything else.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imageio/descriptor_io.h"
#include "imageio/ppm_input_internal.h"

namespace {

// A file may shrink after its size was checked; touching a mapped page past
// its new end raises SIGBUS. The handler then says what a short read would
// have said and ends the process: nothing has been written yet, because every
// input byte is read before the first output byte.
struct mapped_input {
    volatile std::sig_atomic_t armed = 0;
    const std::uint8_t* begin = nullptr;  // the mapping
    const std::uint8_t* end = nullptr;
    int fd = -1;
    off_t start = 0;  // file offset of the first raster byte
    std::size_t bytes = 0;
    char tail[128] = {};  // " of the N raster bytes of a WxH image\n"
    std::size_t tail_size = 0;
};

mapped_input guard;
const char* program_name = "";

// Appends `text` to `out` (of size `room`) at `n`; signal-safe.
void append(char* out, std::size_t room, std::size_t& n, const char* text)
{
    while (*text != '\0' && n < room)
        out[n++] = *text++;
}

void append_number(char* out, std::size_t room, std::size_t& n, std::uint64_t value)
{
    char digits[24];
    std::size_t d = 0;
    do
        digits[d++] = static_cast<char>('0' + value % 10);
    while ((value /= 10) != 0);
    while (d != 0 && n < room)
        out[n++] = digits[--d];
}

void on_sigbus(int, siginfo_t* info, void*)
{
    const auto* at = static_cast<const std::uint8_t*>(info->si_addr);
    if (guard.armed == 0 || at < guard.begin || at >= guard.end) {
        // Not ours: the fault recurs under the default action.
        signal(SIGBUS, SIG_DFL);
        return;
    }
    char text[512];
    std::size_t n = 0;
    append(text, sizeof text, n, program_name);
    append(text, sizeof text, n, ": ");
    struct stat st;
    const off_t want = guard.start + static_cast<off_t>(guard.bytes);
    if (fstat(guard.fd, &st) == 0 && st.st_size < want) {
        append(text, sizeof text, n, "input ends after ");
        append_number(text, sizeof text, n, st.st_size > guard.start ? static_cast<std::uint64_t>(st.st_size - guard.start) : 0);
        append(text, sizeof text, n, guard.tail);
    } else {
        // The file still holds the raster: the page could not be read.
        append(text, sizeof text, n, "cannot read input: Input/output error\n");
    }
    ssize_t ignored = write(2, text, n);
    static_cast<void>(ignored);
    _exit(1);
}

void arm_guard(const ppm_input& in, const std::uint8_t* map, std::size_t length, off_t start, std::size_t bytes,
               int width, int height)
{
    const int n = std::snprintf(guard.tail, sizeof guard.tail, " of the %zu raster bytes of a %dx%d image\n", bytes,
                                width, height);
    guard.tail_size = n > 0 ? static_cast<std::size_t>(n) : 0;
    guard.begin = map;
    guard.end = map + length;
    guard.fd = in.fd;
    guard.start = start;
    guard.bytes = bytes;
    struct sigaction action {};
    action.sa_sigaction = on_sigbus;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, nullptr);
    guard.armed = 1;
}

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

// A regular file: checked against its size, then mapped where it lies. Null
// when the file cannot be mapped (a file system without mmap).
raster map_raster(ppm_input& in, std::size_t bytes, int width, int height)
{
    const off_t start = input_position(in);
    struct stat st;
    if (fstat(in.fd, &st) != 0)
        fail_read();
    const std::size_t available = st.st_size > start ? static_cast<std::size_t>(st.st_size - start) : 0;
    if (available < bytes)
        fail_short(in, available, bytes, width, height);
    const off_t page = sysconf(_SC_PAGESIZE);
    const off_t base = start - start % page;
    const std::size_t head = static_cast<std::size_t>(start - base);
    void* map = mmap(nullptr, head + bytes, PROT_READ, MAP_PRIVATE, in.fd, base);
    if (map == MAP_FAILED) {
        if (errno == ENOMEM)
            fail_memory(width, height);
        return raster();
    }
    auto* first = static_cast<std::uint8_t*>(map) + head;
    arm_guard(in, static_cast<std::uint8_t*>(map), head + bytes, start, bytes, width, height);
    // Leave the offset just after the raster, for whoever reads on.
    in.next = start + static_cast<off_t>(bytes);
    in.begin = in.end = 0;
    lseek(in.fd, in.next, SEEK_SET);
    return raster(first, raster_deleter{head + bytes, head, false});
}

// Anything else: the buffered bytes first, then read(2) straight into the
// raster, which grows as the bytes arrive, so that a claim far beyond the
// input never reserves more than twice what came.
raster read_raster(ppm_input& in, std::size_t bytes, int width, int height)
{
    constexpr std::size_t first_size = std::size_t{2} << 20;
    // The first raster takes all that the input buffer may hold.
    static_assert(sizeof ppm_input::buffer <= first_size);
    const std::size_t buffered = in.end - in.begin;
    std::size_t size = bytes < first_size ? bytes : first_size;
    raster pixels;
    try {
        pixels = raster_alloc(size);
    } catch (const std::bad_alloc&) {
        fail_memory(width, height);
    }
    std::size_t got = buffered < bytes ? buffered : bytes;
    std::memcpy(pixels.get(), in.buffer + in.begin, got);
    in.begin += got;
    off_t offset = in.regular ? in.next : -1;
    while (got < bytes) {
        if (got == size) {
            const std::size_t grown = size > bytes - size ? bytes : 2 * size;
            try {
                raster_grow(pixels, got, grown);
            } catch (const std::bad_alloc&) {
                fail_memory(width, height);
            }
            size = grown;
        }
        const ssize_t n = read_some(in.fd, pixels.get() + got, size - got, offset);
        if (n < 0)
            fail_read();
        if (n == 0)
            fail_short(in, got, bytes, width, height);
        got += static_cast<std::size_t>(n);
        if (offset >= 0)
            offset += n;
    }
    if (in.regular) {
        // Reads happen only once the buffer is used up, so the position is
        // the buffer's, moved on by what was read after it.
        in.next = offset;
        lseek(in.fd, input_position(in), SEEK_SET);
    }
    return pixels;
}

}  // namespace

void ppm_set_program_name(const char* name) noexcept
{
    program_name = name;
}

raster ppm_read_raster(ppm_input& in, int width, int height)
{
    if (width < 0 || height < 0)
        refuse_input(in, "image %s %d is negative", width < 0 ? "width" : "height", width < 0 ? width : height);
    if (!raster_size_fits(width, height))
        refuse_input(in, "image of %dx%d pixels is too large to address", width, height);
    const std::size_t bytes = raster_size(width, height);
    if (!in.started)
        input_fill(in);  // learns what kind of file this is
    if (in.regular && bytes != 0) {
        raster mapped = map_raster(in, bytes, width, height);
        if (mapped)
            return mapped;
    }
    return read_raster(in, bytes, width, height);
}
