// SPDX-License-Identifier: MIT
// The mark of every function that uses AVX2 instructions.
//
// Units with AVX2 kernels are compiled for the baseline instruction set like
// every other; each of their functions that uses AVX2 carries this target
// attribute (AVX2 and nothing more: FMA would change roundings). So nothing
// inline from any header, ours or the standard library's, is ever compiled
// for AVX2 in one unit and handed by the linker to a portable caller in
// another. Call such a function only where kernel_runs_here(kernel::avx2).
#pragma once

#define LUMA_AVX2 __attribute__((target("avx2")))
