// SPDX-License-Identifier: MIT
// The library's version, from the build's configuration header.
#include "luma.h"
#include "luma_config.h"

extern "C" const char* luma_version(void)
{
    return LUMA_VERSION;
}
