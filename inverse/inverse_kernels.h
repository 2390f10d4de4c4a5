// The per-path kernels behind lumamerge's colour transform, for the stage that
// picks one and for the tests that run each in turn.
//
// Every kernel converts `pixels` Y/Cb/Cr pixels at `ycc` into RGB at `out`
// with the matrix d[0..8], producing exactly the bytes of the reference; it
// reads and writes nothing outside the 3 * pixels bytes of each buffer.
#pragma once

#include <cstddef>
#include <cstdint>

// The plain per-pixel evaluation that defines the results.
void lumamerge_pixels_reference(const std::uint8_t* ycc, std::uint8_t* out, std::size_t pixels, const double d[9]);

// Scalar, with the products looked up in exact per-value tables; any machine.
void lumamerge_pixels_portable(const std::uint8_t* ycc, std::uint8_t* out, std::size_t pixels, const double d[9]);

#if defined(LUMA_X86_KERNELS)
// Two pixels' products per instruction; every x86-64 machine has SSE2.
void lumamerge_pixels_sse2(const std::uint8_t* ycc, std::uint8_t* out, std::size_t pixels, const double d[9]);

// Four per instruction; call only where __builtin_cpu_supports("avx2").
void lumamerge_pixels_avx2(const std::uint8_t* ycc, std::uint8_t* out, std::size_t pixels, const double d[9]);
#endif
