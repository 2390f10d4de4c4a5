// SPDX-License-Identifier: MIT
// The kernel sets that the per-kernel tests are made for: those this build
// has and this CPU runs. A set whose instructions the CPU lacks cannot run
// here at all, so it gets no tests here rather than tests that never run;
// the instruction checks under qemu hold that the chooser never picks it.
#pragma once

#include <vector>

#include "kernels/kernel.h"

inline std::vector<luma::kernel> kernels_here()
{
    std::vector<luma::kernel> here;
    for (const luma::kernel k : luma::kernels_built)
        if (luma::kernel_runs_here(k))
            here.push_back(k);
    return here;
}
