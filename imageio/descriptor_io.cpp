// SPDX-License-Identifier: MIT
// The read and write loops that every byte of both tools goes through.
#include "imageio/descriptor_io.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

bool wait_ready(int fd, short events)
{
    pollfd p{fd, events, 0};
    for (;;) {
        // Any outcome but a failure of poll itself (an error or hang-up on
        // the descriptor included) goes back to the call that waited, which
        // then reports what really happened.
        if (poll(&p, 1, -1) >= 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

ssize_t read_some(int fd, void* bytes, std::size_t count, off_t offset)
{
    return retry_input(fd, [&] { return offset >= 0 ? pread(fd, bytes, count, offset) : read(fd, bytes, count); });
}

bool write_all(int fd, const void* bytes, std::size_t count)
{
    const char* p = static_cast<const char*>(bytes);
    while (count != 0) {
        const ssize_t n = write(fd, p, count);
        if (n > 0) {
            p += n;
            count -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(fd, POLLOUT))
            continue;
        if (n == 0)
            errno = EIO;  // no progress and no reason: do not spin
        return false;
    }
    return true;
}

void enlarge_pipe(int fd) noexcept
{
    // 512 KiB kept all of 1 MiB's gain over the default into a pipe read by
    // cat (256 KiB lost a tenth of lumasplit's), at half the charge to the
    // pipe maker's budget. A pipe already as large, or larger, is left as
    // its maker made it.
    const int current = fcntl(fd, F_GETPIPE_SZ);
    if (current < 0)
        return;
    for (int size = 512 << 10; size > current; size /= 2)
        if (fcntl(fd, F_SETPIPE_SZ, size) >= 0)
            return;
}
