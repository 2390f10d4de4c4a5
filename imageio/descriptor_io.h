// SPDX-License-Identifier: MIT
// Reads and writes on raw descriptors that ride out signals, short transfers
// and descriptors left non-blocking by whoever opened them.
#pragma once

#include "luma_config.h"

#if LUMA_HAVE_POLL
#include <poll.h>
#else
// No poll (Windows): its descriptors are never non-blocking, and a wait is
// never asked for; the names stand for the direction waited for.
constexpr short POLLIN = 0x1;
constexpr short POLLOUT = 0x4;
#endif
#include <sys/types.h>

#include <cerrno>
#include <cstddef>

// Waits until `fd` is ready for `events` (POLLIN or POLLOUT), riding out
// interrupts. Returns false, errno set, only when poll itself fails (and
// always where there is no poll, errno kept).
bool wait_ready(int fd, short events);

// Calls `transfer` (a read, recv or tee of `fd`) until it is neither
// interrupted nor refused for want of input on a non-blocking descriptor,
// which is waited for. Returns its result: a count, or -1 with errno set.
template <typename Transfer>
ssize_t retry_input(int fd, Transfer transfer)
{
    for (;;) {
        const ssize_t n = transfer();
        if (n >= 0 || (errno != EINTR && !((errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(fd, POLLIN))))
            return n;
    }
}

// One read(2) or write(2) of at most `count` bytes, as the system call
// returns it (Windows takes at most 1 GiB in one call).
ssize_t read_once(int fd, void* bytes, std::size_t count);
ssize_t write_once(int fd, const void* bytes, std::size_t count);

// Reads up to `count` bytes into `bytes`: with pread at `offset` when offset
// is not negative, else with read. Returns the count read, 0 at end of input,
// or -1 with errno set. An interrupted call is retried, and a non-blocking
// descriptor with nothing to read yet is waited for. On Windows a read at an
// offset also moves the file's offset (see restore_offset).
ssize_t read_some(int fd, void* bytes, std::size_t count, off_t offset);

// Where reads at an offset move the file's offset (Windows), sets it to
// `offset` again; elsewhere nothing to do.
void restore_offset(int fd, off_t offset) noexcept;

// Writes all `count` bytes, retrying interrupted and short writes and waiting
// while a non-blocking descriptor is full. Returns true, or false with errno
// set; what went out before the failure stays out.
bool write_all(int fd, const void* bytes, std::size_t count);

// Enlarges the pipe `fd` to 512 KiB, so that it wakes its other end less
// often; where the system's limit or the budget of the user who made the
// pipe (which the kernel charges for its size) refuses that, as large as is
// allowed, down to the size it has. A pipe already that large or larger is
// never made smaller. Where pipes have no size to set (LUMA_HAVE_PIPE_SIZE
// 0), nothing.
void enlarge_pipe(int fd) noexcept;
