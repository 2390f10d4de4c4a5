// SPDX-License-Identifier: MIT
// Writer of a P6 image: the fixed minimal header, then the raster.
#include "imageio/ppm.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <sys/types.h>

#include "imageio/descriptor_io.h"
#include "luma_config.h"

#if LUMA_HAVE_VMSPLICE
#include <fcntl.h>  // vmsplice
#include <sys/uio.h>
#endif

namespace {

[[noreturn]] void fail_output(ppm_output& out)
{
    out.failed = true;
    throw ppm_error("cannot write output: %s", std::strerror(errno));
}

void probe(ppm_output& out) noexcept
{
    if (out.started)
        return;
    out.started = true;
    struct stat st;
    out.pipe = fstat(out.fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

#if LUMA_HAVE_VMSPLICE
// Lends the pages of [p, p + count) to the pipe instead of copying them.
// Returns how many bytes went: fewer than `count` when the kernel will not
// lend them (the caller then writes the rest the ordinary way). A failure of
// the pipe itself fails the output, and nothing more is written.
std::size_t lend_pages(ppm_output& out, const std::uint8_t* p, std::size_t count)
{
    const int fd = out.fd;
    std::size_t lent = 0;
    while (lent < count) {
        iovec piece{const_cast<std::uint8_t*>(p + lent), count - lent};
        const ssize_t n = vmsplice(fd, &piece, 1, 0);
        if (n > 0) {
            lent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(fd, POLLOUT))
            continue;
        if (n < 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
            break;
        if (n == 0)
            errno = EIO;
        fail_output(out);
    }
    return lent;
}
#endif

}  // namespace

void ppm_write(ppm_output& out, const void* bytes, std::size_t count)
{
    if (out.failed) {
        errno = EIO;
        fail_output(out);
    }
    if (!write_all(out.fd, bytes, count))
        fail_output(out);
}

void ppm_prefer_large_writes(ppm_output& out) noexcept
{
    probe(out);
    if (LUMA_HAVE_PIPE_SIZE && out.pipe)
        enlarge_pipe(out.fd);
}

namespace {
constexpr const char* header_format = "P6\n%d %d\n255\n";
}

void ppm_write_header(ppm_output& out, int width, int height)
{
    static_cast<void>(raster_size(width, height));
    char header[64];
    const int n = std::snprintf(header, sizeof header, header_format, width, height);
    ppm_write(out, header, static_cast<std::size_t>(n));
}

std::size_t ppm_header_size(int width, int height) noexcept
{
    return static_cast<std::size_t>(std::snprintf(nullptr, 0, header_format, width, height));
}

bool ppm_lends_blocks(ppm_output& out) noexcept
{
    probe(out);
    return LUMA_HAVE_VMSPLICE && out.pipe && raster_huge_pages();
}

raster ppm_fresh_raster(ppm_output& out, std::size_t bytes)
{
    if (!ppm_lends_blocks(out))
        return raster();
    try {
        return raster_alloc(bytes);
    } catch (const std::bad_alloc&) {
        return raster();
    }
}

void ppm_write_raster(ppm_output& out, raster& pixels, std::size_t count)
{
    probe(out);
    std::size_t done = 0;
#if LUMA_HAVE_VMSPLICE
    if (out.pipe && raster_is_mapped(pixels)) {
        // From here on the pipe may hold references to these pages until its
        // reader takes them: they must never be written again (a released
        // mapping is never reused).
        done = lend_pages(out, pixels.get(), count);
    }
#endif
    ppm_write(out, pixels.get() + done, count - done);
}

void ppm_write_image(ppm_output& out, int width, int height, raster& pixels)
{
    const std::size_t bytes = raster_size(width, height);
    ppm_write_header(out, width, height);
    ppm_write_raster(out, pixels, bytes);
}
