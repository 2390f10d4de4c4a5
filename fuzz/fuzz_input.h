// SPDX-License-Identifier: MIT
// Shared pieces of the fuzz targets: input and output descriptors, and the size cap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "imageio/raster.h"

// Stops the run with a message: libFuzzer records the input as a crash.
[[noreturn]] inline void fuzz_fail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// The input bytes as a descriptor, as standard input would give them: a
// memory file, which the reader sees as a regular file and reads by offset,
// or with `piped` a pipe holding them all, which it reads as they arrive.
// Returns -1 when the pipe cannot hold the input.
inline int open_input(const std::uint8_t* data, std::size_t size, bool piped)
{
    int fd = -1;
    int feed = -1;
    if (piped) {
        int p[2];
        if (pipe2(p, O_CLOEXEC) != 0)
            return -1;
        if (size > 65536 && fcntl(p[1], F_SETPIPE_SZ, static_cast<int>(size)) < 0) {
            close(p[0]);
            close(p[1]);
            return -1;
        }
        fd = p[0];
        feed = p[1];
    } else {
        fd = memfd_create("fuzz-input", MFD_CLOEXEC);
        feed = fd;
    }
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = write(feed, data + done, size - done);
        if (n <= 0)
            fuzz_fail("cannot put the input on its descriptor");
        done += static_cast<std::size_t>(n);
    }
    if (piped)
        close(feed);
    else
        lseek(fd, 0, SEEK_SET);
    return fd;
}

// The current offset of an input descriptor that is a memory file.
inline std::size_t offset_of(int fd)
{
    return static_cast<std::size_t>(lseek(fd, 0, SEEK_CUR));
}

// A ppm_output on a fresh memory file; `bytes_written` reads it back.
inline int open_output()
{
    return memfd_create("fuzz-output", MFD_CLOEXEC);
}

inline std::string bytes_written(int fd)
{
    std::string s;
    char buf[65536];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, buf, sizeof buf, at);
        if (n <= 0)
            return s;
        s.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
}

// A header may claim far more than the input holds. The tools handle that by
// not touching what they do not fill, but a fuzzer that allocates gigabytes
// on every run learns nothing more and soon hits its malloc limit, so a raster
// much larger than the input is not read.
inline bool claim_too_large(int width, int height, std::size_t input_size)
{
    const std::uint64_t bytes = 3 * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    return bytes > input_size + (1u << 16);
}

// Every failure of the tools is meant to be reported as one line after
// "<program>: ", so a message must be non-empty and hold no newline.
inline void check_message(const char* what)
{
    if (what[0] == '\0')
        fuzz_fail("empty error message");
    for (const char* p = what; *p != '\0'; ++p)
        if (*p == '\n')
            fuzz_fail("error message spans more than one line");
}
