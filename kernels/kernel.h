// SPDX-License-Identifier: MIT
// The kernel sets a build has, and the one choice among them for this CPU.
//
// Every pixel stage has a body for each kernel set: `reference`, the plain
// evaluation that defines the results; `portable`, the fastest plain C++ form,
// for any machine; and, where the build has SIMD kernels, `avx2` and `avx512`
// (AVX-512 F, BW, VL, VBMI, VBMI2 and VNNI, with AVX2). Tests, fuzz
// targets and benchmarks run every stage with each kernel in kernels_built;
// the tools and the library run each stage with kernel_chosen(). A new set is
// one more enumerator here, one more line in kernel_runs_here and
// kernel_chosen, one more case in each stage's chooser (lumasplit_setup_for,
// lumamerge_setup_for, format_pixel_lines_for), which alone decides where
// its body applies, and its units; CONTRIBUTING.md lists the steps.
#pragma once

#include "luma_config.h"

namespace luma {

enum class kernel { reference, portable, avx2, avx512 };

inline constexpr kernel kernels_built[] = {
    kernel::reference,
    kernel::portable,
#if LUMA_X86_KERNELS
    kernel::avx2,
    kernel::avx512,
#endif
};

// "reference", "portable", "avx2" or "avx512".
const char* kernel_name(kernel k);

// Whether this build has the kernel and this CPU can run it.
bool kernel_runs_here(kernel k);

// The fastest kernel set that runs here, decided on the first call.
kernel kernel_chosen();

}  // namespace luma
