// SPDX-License-Identifier: MIT
// The failure that every reader and writer throws: its text lives inside it.
#include "imageio/ppm.h"

#include <cstdarg>
#include <cstdio>

ppm_error::ppm_error(const char* format, ...) noexcept
{
    std::va_list args;
    va_start(args, format);
    // Integers and strings only: vsnprintf needs no memory for those.
    if (std::vsnprintf(text_, sizeof text_, format, args) < 0)
        text_[0] = '\0';
    va_end(args);
}
