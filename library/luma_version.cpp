// SPDX-License-Identifier: MIT
// The library's version, set by the build from the project's one version.
#include "luma.h"

extern "C" const char* luma_version(void)
{
    return LUMA_VERSION;
}
