// SPDX-License-Identifier: MIT
// The CPU probe that picks the kernel set every stage runs.
#include "kernels/kernel.h"

namespace luma {

const char* kernel_name(kernel k)
{
    switch (k) {
    case kernel::reference: return "reference";
    case kernel::portable: return "portable";
    case kernel::avx2: return "avx2";
    }
    return "unknown";
}

bool kernel_runs_here(kernel k)
{
    switch (k) {
    case kernel::reference:
    case kernel::portable: return true;
    case kernel::avx2:
#if LUMA_X86_KERNELS
        __builtin_cpu_init();  // may be asked before the constructors that do it
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    }
    return false;
}

kernel kernel_chosen()
{
    // The fastest first.
    static const kernel chosen = kernel_runs_here(kernel::avx2) ? kernel::avx2 : kernel::portable;
    return chosen;
}

}  // namespace luma
