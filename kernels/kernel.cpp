// SPDX-License-Identifier: MIT
// The CPU probe that picks the kernel set every stage runs.
#include "kernels/kernel.h"

#include <atomic>

namespace luma {

const char* kernel_name(kernel k)
{
    switch (k) {
    case kernel::reference: return "reference";
    case kernel::portable: return "portable";
    case kernel::avx2: return "avx2";
    case kernel::avx512: return "avx512";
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
    case kernel::avx512:  // every extension that LUMA_AVX512 names
#if LUMA_X86_KERNELS
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f")
               && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")
               && __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2")
               && __builtin_cpu_supports("avx512vnni");
#else
        return false;
#endif
    }
    return false;
}

// The choice, made on first use. Not a function-local static: its guard
// calls the C++ runtime, which a C program linked with the static library
// does not have. Threads that race to the first use all make the same
// choice, so a relaxed atomic suffices, and it needs no runtime.
namespace {
constinit std::atomic<int> chosen_kernel{-1};
}

kernel kernel_chosen()
{
    int k = chosen_kernel.load(std::memory_order_relaxed);
    if (k < 0) {
        // The fastest first.
        const kernel chosen = kernel_runs_here(kernel::avx512) ? kernel::avx512
                              : kernel_runs_here(kernel::avx2) ? kernel::avx2
                                                               : kernel::portable;
        k = static_cast<int>(chosen);
        chosen_kernel.store(k, std::memory_order_relaxed);
    }
    return static_cast<kernel>(k);
}

}  // namespace luma
