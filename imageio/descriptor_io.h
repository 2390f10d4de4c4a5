// SPDX-License-Identifier: MIT
// Reads and writes on raw descriptors that ride out signals, short transfers
// and descriptors left non-blocking by whoever opened them.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>

// Waits until `fd` is ready for `events` (POLLIN or POLLOUT), riding out
// interrupts. Returns false, errno set, only when poll itself fails.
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

// Reads up to `count` bytes into `bytes`: with pread at `offset` when offset
// is not negative, else with read. Returns the count read, 0 at end of input,
// or -1 with errno set. An interrupted call is retried, and a non-blocking
// descriptor with nothing to read yet is waited for.
ssize_t read_some(int fd, void* bytes, std::size_t count, off_t offset);

// Writes all `count` bytes, retrying interrupted and short writes and waiting
// while a non-blocking descriptor is full. Returns true, or false with errno
// set; what went out before the failure stays out.
bool write_all(int fd, const void* bytes, std::size_t count);

// Enlarges the pipe `fd` to 512 KiB, so that it wakes its other end less
// often; where the system's limit or the budget of the user who made the
// pipe (which the kernel charges for its size) refuses that, as large as is
// allowed, down to the size it has. A pipe already that large or larger is
// never made smaller.
void enlarge_pipe(int fd) noexcept;
