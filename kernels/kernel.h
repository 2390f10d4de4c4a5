// SPDX-License-Identifier: MIT
// The kernel sets a build has, and the one choice among them for this CPU.
//
// Every pixel stage has a body for each kernel set: `reference`, the plain
// evaluation that defines the results; `portable`, the fastest plain C++ form,
// for any machine; and, where the build has SIMD kernels, `avx2`. Tests, fuzz
// targets and benchmarks run every stage with each kernel in kernels_built;
// the tools run each stage with kernel_chosen().
#pragma once

enum class kernel { reference, portable, avx2 };

inline constexpr kernel kernels_built[] = {
    kernel::reference,
    kernel::portable,
#if defined(LUMA_X86_KERNELS)
    kernel::avx2,
#endif
};

// "reference", "portable" or "avx2".
const char* kernel_name(kernel k);

// Whether this build has the kernel and this CPU can run it.
bool kernel_runs_here(kernel k);

// The fastest kernel set that runs here, decided on the first call.
kernel kernel_chosen();
