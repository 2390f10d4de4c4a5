// SPDX-License-Identifier: MIT
// The mark of every function that uses AVX-512 instructions, and the
// intrinsics they use.
//
// As with LUMA_AVX2 (kernels/avx2_target.h), units with AVX-512 kernels are
// compiled for the baseline instruction set and each of their vector
// functions carries this target attribute: exactly the extensions that
// kernel_runs_here(kernel::avx512) checks, and never FMA, which would change
// roundings. Call such a function only where kernel_runs_here(kernel::avx512).
#pragma once

#define LUMA_AVX512 \
    __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,avx512vnni")))

// GCC 12's AVX-512 intrinsics read a self-initialised "undefined" vector,
// which its -Wmaybe-uninitialized then reports at that line of its header
// wherever one is inlined. The warning is silenced for the header's lines
// alone, so include this before anything else that includes <immintrin.h>.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif
