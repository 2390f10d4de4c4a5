// Shared pieces of the fuzz targets: the input as a stream, and the size cap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "imageio/raster.h"

// The input bytes as a read-only stdio stream, as standard input would give
// them. fmemopen refuses a zero size; an empty file reads the same.
inline std::FILE* open_input(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return std::fopen("/dev/null", "rb");
    return fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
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

// Stops the run with a message: libFuzzer records the input as a crash.
[[noreturn]] inline void fuzz_fail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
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
