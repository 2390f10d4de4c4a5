// SPDX-License-Identifier: MIT
// The read and write loops that every byte of both tools goes through.
#include "imageio/descriptor_io.h"

#include <cerrno>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// The most that one call of _read, _write or ReadFile is given.
constexpr std::size_t call_max = std::size_t{1} << 30;
#endif

}  // namespace

bool wait_ready(int fd, short events)
{
#if LUMA_HAVE_POLL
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
#else
    static_cast<void>(fd);
    static_cast<void>(events);
    return false;
#endif
}

ssize_t read_once(int fd, void* bytes, std::size_t count)
{
#ifdef _WIN32
    return _read(fd, bytes, static_cast<unsigned>(count < call_max ? count : call_max));
#else
    return read(fd, bytes, count);
#endif
}

ssize_t write_once(int fd, const void* bytes, std::size_t count)
{
#ifdef _WIN32
    const int n = _write(fd, bytes, static_cast<unsigned>(count < call_max ? count : call_max));
    // A pipe whose reader has gone: said as Unix says it, there being no
    // SIGPIPE (the C runtime says EINVAL).
    if (n < 0) {
        const DWORD error = GetLastError();
        if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED)
            errno = EPIPE;
    }
    return n;
#else
    return write(fd, bytes, count);
#endif
}

namespace {

// pread(2): a read at `offset` that leaves the descriptor's offset alone.
// Windows has ReadFile at an offset, which moves it.
ssize_t read_at(int fd, void* bytes, std::size_t count, off_t offset)
{
#if LUMA_HAVE_PREAD
    return pread(fd, bytes, count, offset);
#elif defined(_WIN32)
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (file == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    OVERLAPPED at{};
    const auto wide = static_cast<unsigned long long>(offset);
    at.Offset = static_cast<DWORD>(wide & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(wide >> 32);
    DWORD got = 0;
    if (ReadFile(file, bytes, static_cast<DWORD>(count < call_max ? count : call_max), &got, &at))
        return static_cast<ssize_t>(got);
    if (GetLastError() == ERROR_HANDLE_EOF)
        return 0;
    errno = EIO;
    return -1;
#else
#error "reads at an offset need pread or ReadFile"
#endif
}

}  // namespace

ssize_t read_some(int fd, void* bytes, std::size_t count, off_t offset)
{
    return retry_input(fd, [&] { return offset >= 0 ? read_at(fd, bytes, count, offset) : read_once(fd, bytes, count); });
}

void restore_offset(int fd, off_t offset) noexcept
{
#if LUMA_HAVE_PREAD
    static_cast<void>(fd);
    static_cast<void>(offset);
#else
    lseek(fd, offset, SEEK_SET);
#endif
}

bool write_all(int fd, const void* bytes, std::size_t count)
{
    const char* p = static_cast<const char*>(bytes);
    while (count != 0) {
        const ssize_t n = write_once(fd, p, count);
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
#if LUMA_HAVE_PIPE_SIZE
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
#else
    static_cast<void>(fd);
#endif
}
